// End to end: the page's layout rules against the styles the real window computes. One table
// of expected styles (class, widths, element, properties) is read row by row at 1280, 1240,
// 1180, 980 and 640 px, on the start screen and with a wallet open; apart from it, the start
// screen's mode buttons and a refusal's message in sight, the node dialog's lines, and the
// marketing tiles' values on one row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

// Typed into both the key and the confirmation field by create_wallet, so the two match and the
// form lets the wallet be made. The refusal tests send keys of their own, such as "abc" against
// "abc ", and don't use this one.
constexpr const char* kWalletKey = "key one";

// Rows: "rule | widths | selector [{state}] | property: value; ...". `*` stands for 1280, 980 and
// 640. A line "@ script" runs before the rows under it (at every width) to bring their part of
// the page into view ("@+ script" continues it). States: `+class` and `-class` for the row only, `hover` (the pointer over
// the element), `focus`, `disabled`. Values: colours as "#rrggbb" or a palette name ("--line"),
// widths and the like as computed ("10px"); shorthands (padding, margin, gap, border,
// border-radius, border-color) stand for their longhands. Measured properties: `box-width`,
// `box-height` (the border box; "=expr" a script expression in px, ">=N" a lower bound),
// `tracks` (grid tracks: a length, `eq` for equal tracks, `*` for any), `lines` (line boxes of
// the element's text), `after` (the gap to the element before it), `right-gap` and `bottom-gap`
// (to the window's edges) and `fills` (as wide as its parent's content box). `line-height` takes
// a factor of the font size. Alternatives: "a or b".
//
// Components that the scripts draw from a node's data (saved transactions, cards, pills) are
// read on stand-ins carrying their classes, put where the scripts put them.
//
// Departures asked for on purpose (HACKING.md, "The page") are rows of their own, marked
// "(departure)".
constexpr const char* kStartTable = R"TABLE(
@ document.querySelectorAll('.startup-form').forEach((form) => form.classList.remove('hidden'))
box-sizing | * | .startup-card | box-sizing: border-box
mobile-nav clearance (no bar on the start screen) | * | html | scroll-padding-bottom: auto
body | * | body | margin: 0px; min-height: =innerHeight; background-color: --bg; color: --text; overflow-x: hidden
body buttons | * | .startup-action | cursor: pointer
startup-screen | * | .startup-screen | display: grid; min-height: =innerHeight; padding: 24px; background-image: radial-gradient(circle at 50% 0%, rgb(29, 42, 54) 0px, rgb(17, 24, 32) 52%)
startup-card | * | .startup-card | display: flex; flex-direction: column; gap: 22px; padding: 24px; border: 1px solid --line; border-radius: 8px; background-color: --surface; box-shadow: --shadow; box-width: 520px
startup-card brand | * | .startup-brand | border-bottom: 1px solid --line; padding-bottom: 16px
startup-card heading | * | .startup-copy p | margin-top: 8px; color: --muted; line-height: 1.45
h1 | * | .startup-copy h1 | font-size: 30px; line-height: 1.1; margin: 0px; letter-spacing: normal or 0px
brand-name | * | .startup-brand .brand-name | font-weight: 750; line-height: 1.1
brand-subtitle | * | .startup-brand .brand-subtitle | color: --muted; font-size: 12px
brand-mark | * | .startup-brand .brand-mark | box-width: 38px; box-height: 38px; border-radius: 8px; background-color: #24364a; background-repeat: no-repeat; background-size: cover
network-toggle | * | .network-toggle | display: grid; tracks: eq eq; gap: 8px; padding: 4px; border: 1px solid --line; border-radius: 8px; background-color: --surface-soft
network-toggle button | * | .network-toggle button:not(.active) | min-height: 40px; border-radius: 6px; border-color: transparent; background-color: transparent; color: --muted; font-weight: 800
network-toggle active | * | .network-toggle button.active | border-color: #3e6fa3; background-color: #1f3550; color: --text
startup-actions | * | .startup-actions | display: flex; flex-direction: column; gap: 10px
startup-action | * | .startup-action:not(.primary-start) | display: flex; flex-direction: column; gap: 5px; min-height: 72px; padding: 13px; border: 1px solid --line; border-radius: 8px; background-color: #121b24; text-align: left
startup-action title | * | [data-start-mode='import-image'] strong | lines: 1
startup-action line | * | .startup-action span | color: --muted; font-size: 13px
startup-action hovered | * | [data-start-mode='create'] {hover} | border-color: #3e6fa3; background-color: #1f3550
primary-start | * | .startup-action.primary-start | border-color: #3e6fa3; background-color: #1f3550
startup-form | * | [data-import-key-form] | display: flex; flex-direction: column; gap: 14px
startup-form label | * | [data-import-key-form] label | display: flex; flex-direction: column; gap: 7px; color: --muted; font-weight: 700
startup-form field | * | [data-import-wallet-name] | fills: yes; min-height: 48px; padding: 10px 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface-soft
startup-form select | * | [data-wallet-list] | min-height: 48px; border: 1px solid --line; border-radius: 8px; background-color: --surface-soft
startup-form text area | * | [data-import-private-key] | min-height: 120px; resize: vertical; line-height: 1.4; font-family: ui-monospace, SFMono-Regular, Consolas, "Liberation Mono", monospace
wallet-picker-row | * | [data-load-wallet-form] .wallet-picker-row | display: grid; tracks: * 52px
browse-wallet-button | * | [data-browse-wallet] | min-height: 48px; padding: 0px; font-weight: 900
startup-form-actions | * | [data-load-wallet-form] .startup-form-actions | display: flex; justify-content: flex-end; gap: 10px
startup-message | * | [data-startup-message] | min-height: 20px; color: --muted; font-size: 13px; line-height: 1.4
startup-message error | * | [data-startup-message] {+error} | color: #ff9f9f
startup-message success | * | [data-startup-message] {+success} | color: #73d99f
primary-button | * | [data-create-wallet-submit] | min-height: 40px; padding: 0px 14px; font-weight: 750; border-radius: 8px; background-color: #1f7a51; border: 1px solid #5fbb8a; color: #ffffff
secondary-button | * | [data-refresh-wallet-list] | min-height: 40px; padding: 0px 14px; font-weight: 750; border-radius: 8px; background-color: --surface; border: 1px solid --line; color: --text
secondary-button hovered | * | [data-refresh-wallet-list] {hover} | border-color: #a9b8b1
secondary-button disabled | * | [data-refresh-wallet-list] {disabled} | opacity: 0.48; cursor: not-allowed
primary-button disabled (departure: dimmed as every button) | * | [data-create-wallet-submit] {disabled} | opacity: 0.48
)TABLE";

constexpr const char* kAppTable = R"TABLE(
@ setMobileMoreMenuOpen(false); toggleNodeModal(false); setActiveView('dashboard')
app-shell | 1280 | .app-shell | display: grid; tracks: 220px *; box-width: =min(1450, clientWidth); min-height: 720px; background-color: --surface; border-left: 1px solid --line; border-right: 1px solid --line
app-shell | 980 640 | .app-shell | tracks: *; min-height: =innerHeight
sidebar | 1280 | .sidebar | display: flex; flex-direction: column; gap: 22px; position: sticky; top: 0px; box-height: =innerHeight; overflow-y: auto; padding: 20px 14px; border-right: 1px solid --line
sidebar | 980 640 | .sidebar | display: none
brand | 1280 | .sidebar .brand | display: flex; gap: 12px; padding: 0px 8px 12px; border-bottom: 1px solid --line
brand-mark | 1280 | .sidebar .brand-mark | display: grid; box-width: 38px; box-height: 38px; border-radius: 8px; background-color: #24364a; color: #8fc3ff; font-weight: 800
nav-list | 1280 | .nav-list | display: flex; flex-direction: column; gap: 4px
nav-item | 1280 | .nav-item:not(.active) | display: flex; fills: yes; min-height: 42px; padding: 0px 10px; gap: 10px; border-radius: 8px; border-top-style: none; background-color: transparent; color: #cad5df; text-align: left
nav-item active | 1280 | .nav-item.active | background-color: #285f9f; color: #ffffff
nav-item hovered | 1280 | .nav-item[data-view='settings'] {hover} | background-color: #285f9f; color: #ffffff
nav-icon | 1280 | .nav-item[data-view='addressdata'] .nav-icon | box-width: 24px; text-align: center
sidebar-footer | 1280 | .sidebar-footer | padding: 12px; border-top: 1px solid --line
mini-label | 1280 | .sidebar-footer .mini-label | color: --muted; font-size: 12px
network-chip | 1280 | .network-chip | display: inline-flex; gap: 8px; color: --green; font-weight: 650; after: 8px
status-dot | 1280 | .status-dot | box-width: 8px; box-height: 8px; border-radius: 50%; background-color: #35b86d; box-shadow: rgba(53, 184, 109, 0.16) 0px 0px 0px 3px
bridge-label | 1280 | .bridge-label | display: block; after: 10px
bridge-label success | 1280 | .bridge-label {-error +success} | color: --green
bridge-label error | 1280 | .bridge-label {-success +error} | color: #ff9a8d
main-shell | * | .main-shell | min-width: 0px
topbar | 1280 | .topbar | display: flex; flex-wrap: nowrap; align-items: center; gap: 14px; position: sticky; top: 0px; z-index: 5; min-height: 58px; padding: 9px 20px; background-color: rgba(24, 34, 45, 0.92); border-bottom: 1px solid --line
topbar blur | * | .topbar | backdrop-filter: blur(14px) or -webkit-backdrop-filter: blur(14px)
topbar | 980 | .topbar | flex-wrap: wrap; padding: 12px 16px
topbar | 640 | .topbar | display: grid; tracks: * * * *; gap: 10px; padding: 12px
topbar-group | * | .wallet-select | display: flex; flex-direction: column; gap: 5px
topbar-label | * | .wallet-select .topbar-label | color: --muted; font-size: 12px; font-weight: 650
select-button | * | [data-top-wallet-list] | min-height: 34px; padding-left: 10px; border-radius: 8px; border: 1px solid --line; background-color: --surface; font-weight: 650; white-space: nowrap; text-overflow: ellipsis
select-button wallet | 1280 | [data-top-wallet-list] | min-width: 170px
select-button node | 1280 | [data-broadcast-node] | min-width: 210px
select-button narrow | 980 640 | [data-broadcast-node] | min-width: 0px; fills: yes
topbar-group narrow | 980 | .node-select | flex-grow: 1; flex-basis: 180px
payment-uri-entry | 1280 | .payment-uri-entry | flex-grow: 1; flex-basis: 260px; max-width: 430px
payment-uri-entry narrow | 980 640 | .payment-uri-entry | max-width: none
payment-uri-entry input | * | [data-topbar-payment-uri] | fills: yes; min-height: 34px; padding: 0px 10px; border-radius: 8px; border: 1px solid --line; background-color: --surface
payment-uri-entry focused | 1280 980 | [data-topbar-payment-uri] {focus} | border-color: --blue; outline-color: rgba(56, 132, 219, 0.18); outline-width: 2px; outline-style: solid or auto
topbar-spacer | 1280 | .topbar-spacer | flex-grow: 1
topbar-spacer | 980 640 | .topbar-spacer | display: none
topbar-wallet-mark | 1280 | .topbar-wallet-mark | display: none
topbar-wallet-mark | 980 | .topbar-wallet-mark | display: grid or inline-grid
topbar-wallet-mark phone | 640 | .topbar-wallet-mark | grid-column-start: 1; grid-row-start: 1; justify-self: start
topbar groups phone | 640 | .payment-uri-entry | grid-column-start: 1; grid-column-end: -1
info-button phone | 640 | [data-node-info] | grid-column-start: 2; justify-self: end; grid-row-start: 5
icon-button phone | 640 | [data-lock-wallet] | grid-column-start: 3; justify-self: start; grid-row-start: 5
info-button | * | [data-node-info] | box-width: 34px; box-height: 34px; font-weight: 850; border: 1px solid --line; border-radius: 8px; background-color: --surface; place-items: center
icon-button | * | [data-lock-wallet] | box-height: 38px; min-width: 42px; padding: 0px 10px; font-size: 12px; font-weight: 750; border: 1px solid --line; border-radius: 8px; background-color: --surface
button-icon | * | [data-lock-wallet] .button-icon | box-width: 18px; box-height: 18px; fill: none; stroke-width: 2px; stroke-linecap: round; stroke-linejoin: round; pointer-events: none
content | 1280 | .content | padding: 22px
content | 980 640 | .content | padding: 20px 16px 90px
mobile-nav | 1280 | .mobile-nav | display: none
mobile-nav clearance | 1280 | html | scroll-padding-bottom: auto
mobile-nav clearance | 980 640 | html | scroll-padding-bottom: 78px
mobile-nav | 980 640 | .mobile-nav | display: grid; position: fixed; left: 0px; right: 0px; bottom: 0px; z-index: 10; tracks: eq eq eq eq eq; min-height: 66px; background-color: --surface; border-top: 1px solid --line
mobile-item | 980 640 | .mobile-item:not(.active) | display: flex; flex-direction: column; align-items: center; gap: 3px; color: --muted; font-size: 18px; border-top-style: none; background-color: transparent
mobile-item label | 980 640 | .mobile-item span | font-size: 11px; font-weight: 700
mobile-item active | 980 640 | .mobile-item.active | color: --green
panel | 1280 980 | .balance-panel | padding: 14px; background-color: --surface; border: 1px solid --line; border-radius: 8px; box-shadow: rgba(31, 42, 37, 0.05) 0px 12px 34px 0px; min-width: 0px
panel | 640 | .balance-panel | padding: 15px
panel-header | * | .balance-panel .panel-header | display: flex; justify-content: space-between; align-items: flex-start; gap: 12px; margin-bottom: 16px
panel title | * | .balance-panel h2 | font-size: 17px; margin: 0px
panel-header line | * | .balance-panel .panel-header p | margin-top: 6px; color: --muted
dashboard-grid | 1280 | #dashboard-view | display: grid; gap: 14px; tracks: * * *
dashboard-grid | 980 640 | #dashboard-view | tracks: *
recent panel | 1280 | .recent-panel | grid-column-start: span 2
registration-notice | * | [data-registration-notice] {-registered -checking} | grid-column-start: 1; grid-column-end: -1; border: 2px solid #fff3ee; border-radius: 4px; padding: 10px 14px; background-color: rgba(255, 240, 237, 0.18); color: #ffd7cf; font-size: 14px; font-weight: 750; text-align: center
registration-notice checking | * | [data-registration-notice] {-registered +checking} | border-color: #d8e0ea; background-color: rgba(238, 242, 247, 0.12); color: #c2cfdd
registration-notice registered | * | [data-registration-notice] {+registered -checking} | border-color: rgba(85, 214, 129, 0.45); background-color: rgba(85, 214, 129, 0.08); color: #7ee0a3
balance-split (departure: stacked up to 1366 px) | 1280 1240 1180 | .balance-split | display: grid; tracks: *; gap: 18px; align-items: center
balance-split | 980 | .balance-split | tracks: * *
balance-split | 640 | .balance-split | tracks: *
balance-main | 980 | .balance-main | display: flex; gap: 20px; min-height: 120px
balance-main (departure: natural height up to 1366 px) | 1280 1180 | .balance-main | min-height: 0px
balance-value | 1280 980 | [data-vqz-balance] | font-size: 20px; font-weight: 800; line-height: 1.1; margin-top: 4px; overflow-wrap: anywhere
balance-value | 640 | [data-vqz-balance] | font-size: 27px
usd-value | * | [data-balance-status] {-success -error} | margin-top: 4px; color: #526b89; font-weight: 650
usd-value error | * | [data-balance-status] {-success +error} | color: #ffb4a8
usd-value success | * | [data-balance-status] {+success -error} | color: #7ee0a3
token-balances | 980 | [data-token-balances] | display: flex; flex-direction: column; gap: 10px; padding-left: 18px; border-left: 1px solid --line
token-balances stacked (departure: up to 1366 px) | 1280 1180 640 | [data-token-balances] | padding-left: 0px; padding-top: 14px; border-left-style: none; border-top: 1px solid --line
token-title | * | .token-title | color: --muted; font-size: 12px; font-weight: 750
token-row | * | .token-row | display: grid; tracks: 28px * *; gap: 8px; align-items: center; font-size: 13px
token-row texts | * | .token-row .token-name | overflow-wrap: anywhere
asset-mark mini | * | .token-row .asset-mark | box-width: 24px; box-height: 24px; border-radius: 50%; font-size: 12px
address-card | * | .address-card | display: flex; flex-direction: column; gap: 7px; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface
field-label | * | .address-card .field-label | color: --muted; font-size: 12px; font-weight: 650
code elements | * | .address-card code | color: #8fc3ff; overflow-wrap: anywhere; white-space: normal
registration-badge | * | .registration-badge {-unregistered -checking} | display: block or inline-block; padding: 5px 9px; border-radius: 999px; font-size: 12px; font-weight: 750; background-color: #173a2d; color: #75dea0
registration-badge unregistered | * | .registration-badge {+unregistered -checking} | background-color: #fff0ed; color: #a33b2f
registration-badge checking | * | .registration-badge {-unregistered +checking} | background-color: #eef2f7; color: #526b89
registration-action | * | [data-registration-action] {-unregistered -checking} | align-self: flex-start or start; border: 1px solid --green; border-radius: 8px; padding: 8px 13px; background-color: --green-soft; color: --green; font-size: 12px; font-weight: 800
registration-action unregistered | * | [data-registration-action] {+unregistered -checking} | background-color: #fff0ed; color: #a33b2f; border-color: #a33b2f
registration-action checking | * | [data-registration-action] {-unregistered +checking} | background-color: #eef2f7; color: #526b89; border-color: #526b89
registration-action disabled | * | [data-registration-action] {disabled} | opacity: 1; cursor: default
quick-actions | * | .quick-actions | display: flex; flex-direction: column; gap: 12px
quick-actions first | * | .quick-actions button:nth-child(1) | min-height: 42px; padding: 0px 12px; font-weight: 700; border-radius: 8px; border: 1px solid #3e6fa3; background-color: #1f3550; color: #8fc3ff; text-align: center
quick-actions first hovered | 1280 | .quick-actions button:nth-child(1) {hover} | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
quick-actions second | * | .quick-actions button:nth-child(2) | border-color: #2f6d4b; background-color: #173a2d; color: #75dea0
quick-actions third | * | .quick-actions button:nth-child(3) | border-color: #745c29; background-color: #3d321e; color: #f0bf69
quick-actions fourth | * | .quick-actions button:nth-child(4) | border-color: #5b4c83; background-color: #302849; color: #c8a8ff
text-button | * | [data-view-all-transactions] | padding: 7px 10px; font-weight: 750; color: #8fc3ff; border: 1px solid --line; border-radius: 8px; background-color: --surface
text-button hovered | 1280 | [data-view-all-transactions] {hover} | border-color: #a9b8b1
tables | * | .recent-panel table | fills: yes; border-collapse: collapse
table header cells | * | .recent-panel th | padding: 12px 10px; text-align: left; border-bottom: 1px solid --line; color: --muted; font-size: 12px; text-transform: uppercase
table third column | 640 | .recent-panel th:nth-child(3) | display: none
table third column | 1280 980 | .recent-panel th:nth-child(3) | display: table-cell
table-wrap | * | .recent-panel .table-wrap | overflow-x: auto
recent-transactions-state | * | [data-recent-transactions-state] {-hidden} | min-height: 112px; padding: 18px; border-top: 1px solid --line; color: --muted; text-align: center; align-items: center; justify-content: center
recent-transactions-state loading | * | [data-recent-transactions-state] {-hidden +loading} | gap: 10px
spinner | * | [data-recent-transactions-state]::before {-hidden +loading} | width: 26px; height: 26px; border-radius: 50%; border-top-width: 3px; border-right-color: rgba(45, 112, 177, 0.22); border-top-color: --blue; animation-duration: 0.8s; animation-timing-function: linear; animation-iteration-count: infinite
status-list | * | .network-panel .status-list | display: flex; flex-direction: column; gap: 12px
status-list row | * | .network-panel .status-list > div | display: flex; justify-content: space-between; gap: 12px; border-bottom: 1px solid --line; padding-bottom: 10px; padding-top: 0px
status-list label | * | .network-panel .status-list span | color: --muted
status-list value | * | .network-panel .status-list b | text-align: right; overflow-wrap: anywhere

@ document.querySelector('[data-mobile-more]').offsetParent && setMobileMoreMenuOpen(true)
mobile-more-backdrop | 980 640 | [data-mobile-more-backdrop] | display: block; position: fixed; z-index: 11; background-color: rgba(9, 16, 22, 0.42); box-width: =clientWidth; box-height: =clientHeight
mobile-more-sheet | 980 640 | [data-mobile-more-sheet] | position: fixed; left: 10px; right: 10px; bottom: 78px; z-index: 12; tracks: *; gap: 8px; padding: 10px; border: 1px solid --line; border-radius: 8px; background-color: --surface; box-shadow: --shadow
mobile-more-item | 980 640 | .mobile-more-item | display: flex; gap: 12px; min-height: 48px; padding: 0px 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface-soft; color: --text; text-align: left
mobile-more-item icon | 980 640 | .mobile-more-item span | box-width: 22px; text-align: center; color: --green; font-weight: 800
mobile-more-item label | 980 640 | .mobile-more-item b | font-size: 14px

@ setMobileMoreMenuOpen(false); setActiveView('send'); openTransactionType('Transfer')
transaction-workspace (departure: grows with the window) | 1280 | .transaction-workspace | display: grid; tracks: * 230px; gap: 14px; box-height: =Math.max(610, innerHeight - 142)
transaction-workspace | 980 640 | .transaction-workspace | tracks: *
transaction panels | 1280 | .transaction-main | overflow-x: hidden; overflow-y: hidden
transaction panels | 1280 | .transaction-types | overflow-x: hidden; overflow-y: hidden
transaction-types | 980 640 | .transaction-types | order: -1
transaction-main | * | .transaction-main | display: flex; flex-direction: column
transaction-form | * | [data-form-panel] | overflow-y: auto; min-height: 0px; flex-grow: 1
transaction-header | * | .transaction-header | margin-bottom: 12px
transaction-header | 640 | .transaction-header | display: grid; justify-items: normal or stretch
transaction-type-list (departure: scrolls where a low window cuts it) | 1280 | .transaction-type-list | display: flex; flex-direction: column; gap: 9px
transaction-type-list | 980 | .transaction-type-list | display: grid; tracks: eq eq; gap: 9px
transaction-type-list | 640 | .transaction-type-list | tracks: *
transaction-type | * | .transaction-type:not(.active) | min-height: 38px; border: 1px solid --line; border-radius: 8px; background-color: --surface; text-align: left; padding: 0px 11px; font-weight: 750
transaction-type active | * | .transaction-type.active | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
transaction-type hovered | 1280 | [data-transaction-type='Burn'] {hover} | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
compact-button | 1280 980 | [data-import-transaction] | min-height: 32px; padding: 6px 10px; at-end: yes
transaction-header button | 640 | [data-import-transaction] | fills: yes
form-grid | 1280 980 | [data-transfer-form] | display: grid; tracks: eq eq; gap: 14px
form-grid | 640 | [data-transfer-form] | tracks: *
form-grid wide | * | [data-transfer-form] label.wide | grid-column-start: 1; grid-column-end: -1
form-grid label | * | [data-transfer-form] label | display: flex; flex-direction: column; gap: 7px
form-grid label text | * | [data-transfer-form] label > span | color: --muted; font-size: 13px; font-weight: 700
form-grid field | * | [data-transfer-receiver] | fills: yes; min-height: 42px; padding: 9px 11px; border: 1px solid --line; border-radius: 8px; background-color: #121b24; color: --text
form fields select | * | [data-transfer-asset] | fills: yes; min-height: 42px; border-color: --line; background-color: #121b24; color: --text
form-grid read-only | * | [data-transfer-fee] | background-color: #0d151d; color: --muted; cursor: default
review-grid | 1280 980 | [data-transfer-form] .review-grid | display: grid; tracks: eq eq; gap: 10px
review-grid | 640 | [data-transfer-form] .review-grid | tracks: *
review-grid box | * | [data-transfer-form] .review-grid > div | display: flex; flex-direction: column; justify-content: center; gap: 5px; min-height: 62px; padding: 10px; border: 1px solid --line; border-radius: 8px; background-color: --surface
review-grid label | * | [data-transfer-form] .review-grid span | color: --muted; font-size: 12px; font-weight: 750
review-grid value | * | [data-transfer-form] .review-grid b | overflow-wrap: anywhere
form-actions | 1280 980 | [data-transfer-actions] | display: flex; justify-content: flex-end; gap: 10px; margin-top: 16px; padding-top: 14px; border-top: 1px solid --line
form-actions | 640 | [data-transfer-actions] | flex-direction: column; gap: 10px
form-actions buttons | 640 | [data-transfer-save] | fills: yes
primary-button | * | [data-transfer-broadcast] | min-height: 40px; padding: 0px 14px; font-weight: 750; border-radius: 8px; background-color: #1f7a51; border: 1px solid #5fbb8a; color: #ffffff
secondary-button | * | [data-transfer-save] | min-height: 40px; padding: 0px 14px; font-weight: 750; border-radius: 8px; background-color: --surface; border: 1px solid --line; color: --text
secondary-button danger | * | [data-transfer-save] {+danger} | border-color: rgba(239, 111, 111, 0.5); color: #ff9a9a

@ openTransactionType('Create Token')
checkbox-row | * | .checkbox-row | flex-direction: row; align-items: center; gap: 10px; min-height: 42px; color: --text
checkbox-row box | * | .checkbox-row input | box-width: 18px; box-height: 18px

@ openTransactionType('Create NFT')
create-nft-description | * | .create-nft-description | grid-column-start: 1; grid-column-end: -1
create-nft-description text area | * | [data-create-nft-description] | min-height: 150px; resize: vertical
create-nft-help-row | * | .create-nft-help-row | grid-column-start: 1; grid-column-end: -1; display: flex; justify-content: flex-end
form-grid disabled input | * | [data-create-nft-count] | background-color: #0d151d; color: --muted; cursor: default

@ openTransactionType('Swap')
form-section-title | * | .form-section-title | grid-column-start: 1; grid-column-end: -1; font-size: 14px; font-weight: 700; color: --text; padding-top: 6px; border-top: 1px solid --line
input-with-suffix | * | .input-with-suffix | display: flex; align-items: center; gap: 8px
input-with-suffix unit | * | .input-with-suffix span | color: --muted; font-size: 13px

@ openTransactionType('Create Loan')
loan-condition-note | * | .loan-condition-note | grid-column-start: 1; grid-column-end: -1; padding: 11px 12px; border: 1px solid #8a6b26; border-radius: 8px; background-color: #302817; color: #ffd982; font-size: 13px; line-height: 1.45
saved-transaction-path | * | [data-loan-saved-path-panel] {-hidden} | display: flex; align-items: flex-end; gap: 10px; margin-top: 12px
saved-transaction-path label | * | [data-loan-saved-path-panel] label | display: flex; flex-direction: column; color: --muted; font-size: 13px; font-weight: 700

@ openTransactionType('Vanity Address')
input-with-button | 1280 980 | .input-with-button | display: flex; flex-direction: row; gap: 8px
input-with-button | 640 | .input-with-button | flex-direction: column
input-with-button button | * | .input-with-button button | min-height: 42px; white-space: nowrap

@ setActiveView('receive')
receive-workspace (departure: grows with the window) | 1280 | .receive-workspace | display: grid; tracks: * 250px; gap: 14px; box-height: =Math.max(552, innerHeight - 142)
receive-workspace | 980 640 | .receive-workspace | tracks: *
receive panels | 1280 | .receive-side | overflow-x: hidden; overflow-y: hidden
receive-address-card | * | .receive-address-card | display: flex; flex-direction: column; gap: 8px; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface
copy-row | 1280 980 | .copy-row | display: flex; flex-direction: row; align-items: center; gap: 10px
copy-row | 640 | .copy-row | flex-direction: column
receive-request | 1280 | .receive-request | display: grid; tracks: 220px *; gap: 16px; after: 14px
receive-request | 980 | .receive-request | tracks: 190px *
receive-request | 640 | .receive-request | tracks: *
qr-placeholder | * | .qr-placeholder | display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 10px; min-height: 260px; border: 1px solid --line; border-radius: 8px; background-color: --surface; color: --text; font-weight: 750
qr-placeholder code | 1280 640 | .qr-placeholder canvas | box-width: 196px; box-height: 196px; border-radius: 8px; image-rendering: pixelated or crisp-edges
request-form | 1280 980 | [data-payment-request-form] | display: grid; tracks: eq eq; gap: 12px
request-form | 640 | [data-payment-request-form] | tracks: *
request-form field | * | [data-payment-request-form] input | fills: yes; min-height: 40px; padding: 8px 10px; border: 1px solid --line; border-radius: 8px; background-color: #121b24

@ setActiveView('history'); const bar = document.querySelector('[data-history-pagination]'); bar.classList.remove('hidden'); bar.removeAttribute('hidden')
history-workspace | 1280 | .history-view .history-workspace | display: grid; box-height: =Math.max(552, innerHeight - 142); overflow-x: hidden; overflow-y: hidden
history-tools | 1280 | .history-tools | display: flex; justify-content: flex-end; box-width: >=320
history-tools input | 1280 | [data-history-search] | box-width: 320px; min-height: 38px; border-radius: 8px; border: 1px solid --line; padding: 0px 12px; font-weight: 650
history-table-wrap | 1280 980 | .history-view .history-table-wrap | display: block; overflow-x: auto; overflow-y: auto
history-table-wrap | 640 | .history-view .history-table-wrap | display: none
history-table | 1280 980 | .history-view .history-table | min-width: 900px
history-table header | 1280 | .history-view .history-table th | position: sticky; top: 0px; background-color: --bg
history-card-list | 1280 980 | [data-history-cards] | display: none
history-card-list | 640 | [data-history-cards] | display: flex; flex-direction: column; gap: 10px; overflow-y: auto
history-footer | 1280 980 | .history-view .history-footer | display: grid; tracks: * * *; align-items: center; gap: 12px; min-height: 42px; color: --muted; font-size: 13px
history-footer | 640 | .history-view .history-footer | tracks: *
history-footer button | 1280 980 | [data-history-export-open] | justify-self: end
history-footer button | 640 | [data-history-export-open] | justify-self: center
history-footer-center | * | .history-view .history-footer-center | display: flex; flex-direction: column; align-items: center; gap: 6px
history-pagination | * | [data-history-pagination] | display: flex; gap: 6px
history-pagination | 640 | [data-history-pagination] | flex-wrap: wrap; justify-content: center
history-page-button | * | [data-history-page='first'] | box-width: 34px; box-height: 34px; padding: 0px; font-weight: 750
history-page-label | * | .history-view .history-page-label | display: flex; gap: 6px; white-space: nowrap
history-page-label input | * | .history-view .history-page-label input | box-width: 58px; box-height: 34px; padding: 0px 6px; text-align: center

@ setActiveView('marketing')
marketing workspace | 1280 | .marketing-workspace | box-height: =Math.max(552, innerHeight - 142)
marketing-campaign-controls | 1280 | [data-marketing-campaign-form] | display: grid; tracks: * 150px *; gap: 12px; align-items: end; box-width: >=640
marketing-campaign-controls | 1240 1180 | [data-marketing-campaign-form] | tracks: * 140px
marketing-campaign-controls button | 1240 1180 | [data-marketing-campaign-load] | grid-column-start: 1; grid-column-end: -1; justify-self: end
marketing-campaign-controls | 980 | [data-marketing-campaign-form] | tracks: *; fills: yes
marketing-campaign-controls | 640 | [data-marketing-campaign-form] | min-width: 0px
marketing-campaign-controls button | 640 | [data-marketing-campaign-load] | justify-self: stretch
marketing header | 640 | .marketing-header | flex-direction: column; align-items: stretch; gap: 14px
marketing-campaign-controls label | * | [data-marketing-campaign-form] label | display: flex; flex-direction: column; gap: 5px; color: --muted; font-size: 12px; font-weight: 750
marketing-campaign-controls input | * | [data-marketing-campaign-form] input | fills: yes; min-height: 38px; border-radius: 8px; border: 1px solid --line; padding: 0px 12px; font-weight: 650
marketing-summary-grid | 1280 | .marketing-summary-grid | display: grid; tracks: eq eq eq eq eq eq; gap: 8px; margin-top: 14px; margin-bottom: 12px
marketing-summary-grid | 1240 1180 | .marketing-summary-grid | tracks: eq eq eq
marketing-summary-grid | 980 640 | .marketing-summary-grid | tracks: eq eq
marketing tile | * | .marketing-summary-grid > div | box-height: 72px; padding: 10px 12px; border: 1px solid --line; border-radius: 8px; background-color: --bg
marketing tile label | * | .marketing-summary-grid > div > span | color: --muted; font-size: 12px; font-weight: 750
marketing tile value | * | .marketing-summary-grid b | font-size: 16px; color: --text; overflow-wrap: anywhere
marketing-table-wrap | 1280 980 | .marketing-table-wrap | overflow-x: auto; overflow-y: auto
marketing-table | 1280 980 | .marketing-table | min-width: 1120px

@ setActiveView('assets')
assets-workspace | 1280 | .assets-workspace | display: grid; box-height: 552px; overflow-x: hidden; overflow-y: hidden
assets panel header | 1280 | .assets-workspace .panel-header | align-items: center
assets-header | 640 | .assets-header | flex-direction: column; align-items: stretch
asset-controls | 1280 980 | .asset-controls | display: grid; tracks: * 150px; gap: 10px
asset-controls | 640 | .asset-controls | tracks: *
asset-controls fields | * | .asset-controls input | min-height: 38px; padding: 8px 10px; border: 1px solid --line; border-radius: 8px; background-color: #121b24
asset-filter-row | * | .asset-filter-row | display: flex; flex-wrap: wrap; gap: 8px; margin-bottom: 12px
filter-pill | * | .asset-filter-row .filter-pill:not(.active) | min-height: 32px; border-radius: 999px; padding: 0px 12px; font-weight: 750; border: 1px solid --line; background-color: --surface; color: --text
filter-pill active | * | .asset-filter-row .filter-pill.active | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
filter-pill hovered | 1280 | [data-assets-filter='created'] {hover} | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
portfolio-grid | 1280 | .portfolio-grid | display: grid; tracks: eq eq; gap: 12px; overflow-y: auto
portfolio-grid | 980 640 | .portfolio-grid | tracks: *
assets-state | * | [data-assets-state] | min-height: 22px; color: --muted; font-size: 13px; text-align: right

@ setActiveView('nfts')
nfts-workspace | 1280 | .nfts-workspace | display: grid; tracks: * 280px; gap: 14px; box-height: =Math.max(552, innerHeight - 142); overflow-x: hidden; overflow-y: hidden
nfts-workspace | 980 640 | .nfts-workspace | tracks: *; min-height: 552px; overflow-y: visible
nft-main | * | .nft-main | overflow-y: auto; padding-bottom: 14px
nft-config | * | .nft-config | overflow-y: auto; padding-bottom: 14px
nft-list | 1280 980 | .nft-list | display: grid; tracks: eq eq; gap: 12px
nft-list | 640 | .nft-list | tracks: *
nft-footer | * | .nft-footer | display: flex; flex-wrap: wrap; justify-content: space-between; gap: 12px; margin-top: 12px
nft-detail-list | * | .nft-detail-list > div | border-bottom-style: none
nft-metadata-summary | * | .nft-metadata-summary | display: flex; flex-direction: column; gap: 10px; color: --muted; font-size: 13px
@ const summary = document.querySelector('[data-nft-metadata-summary]');
@+ if (!summary.querySelector('.nft-media-error')) summary.append(makeElement('p', { className: 'nft-media-error' }, 'NFT media unavailable: reason'), makeElement('p', {}, 'Description'));
nft-media-error | * | [data-nft-metadata-summary] .nft-media-error | margin: 0px; padding: 6px 9px; border: 1px solid rgba(255, 193, 96, 0.44); border-radius: 6px; background-color: rgba(255, 193, 96, 0.12); color: #ffca68; font-size: 12px; font-weight: 700
nft-metadata-summary text | * | [data-nft-metadata-summary] .nft-media-error + p | border-top-style: none; background-color: rgba(0, 0, 0, 0); font-weight: 400
nft-provenance | * | .nft-provenance | display: flex; flex-direction: column; gap: 10px
nft-provenance title | * | .nft-provenance h3 | font-size: 15px
nft-history list | * | .nft-history-list | display: flex; flex-direction: column; gap: 8px

@ setActiveView('loans'); const probe = document.querySelector('[data-loans-list]');
@+ if (!probe.querySelector('.loan-card')) probe.append(makeElement('div', { className: 'loan-card' },
@+   makeElement('div', { className: 'loan-card-top' },
@+     makeElement('div', {}, makeElement('b', {}, 'Loan'), makeElement('span', {}, 'line')),
@+     makeElement('div', { className: 'loan-badges' },
@+       makeElement('span', { className: 'role-badge lending' }, 'Lending'),
@+       makeElement('span', { className: 'loan-status active' }, 'Active'))),
@+   makeElement('div', { className: 'loan-metrics' },
@+     makeElement('div', {}, makeElement('span', {}, 'Label'), makeElement('b', {}, 'Value')))));
loans-workspace | 1280 | .loans-workspace | display: grid; tracks: * 300px; gap: 14px; box-height: 552px
loans-workspace | 980 640 | .loans-workspace | tracks: *
loan panels | * | .loan-main | overflow-y: auto
loan panels | * | .loan-detail | overflow-y: auto
loans panel header | 1280 | .loan-main .panel-header | align-items: center
loan-controls | 1280 980 | .loan-controls | display: grid; tracks: * 150px; gap: 10px; margin-bottom: 10px
loan-controls | 640 | .loan-controls | tracks: *
loan-filter-row | * | .loan-filter-row | display: flex; flex-wrap: wrap; gap: 8px; margin-bottom: 12px; align-items: center
loan-filter-row button | * | [data-loans-refresh] | at-end: yes
subtle-state | * | [data-loans-state] | padding: 10px 2px; color: --muted; font-size: 13px
loan-list | * | .loan-list | display: flex; flex-direction: column; gap: 10px
loan-card | * | .loan-card | display: flex; flex-direction: column; gap: 12px; padding: 12px; border-top: 1px solid --line; border-left-width: 5px; border-left-color: #165eb5; border-radius: 8px; background-color: --surface; text-align: left
loan-card selected | * | .loan-card {+active} | background-color: #1f3550; border-top-color: #3e6fa3; border-left-color: #165eb5
loan-card-top | * | .loan-card-top | display: flex; justify-content: space-between; gap: 12px
loan-badges | * | .loan-badges | display: flex; flex-wrap: wrap; justify-content: flex-end; align-items: flex-start; gap: 6px
role-badge | * | .role-badge | padding: 5px 8px; font-size: 12px; font-weight: 800; white-space: nowrap; border-radius: 999px; background-color: #1f3550; color: #8fc3ff
role-badge borrowing | * | .role-badge {-lending +borrowing} | background-color: #3d321e; color: #f0bf69
loan-status | * | .loan-status | padding: 5px 8px; font-size: 12px; font-weight: 800; white-space: nowrap; background-color: #173a2d; color: #75dea0
loan-status due | * | .loan-status {-active +due} | background-color: #3d321e; color: #f0bf69
loan-status claimable | * | .loan-status {-active +claimable} | background-color: #fde8e8; color: #a13f3f
loan-metrics | 1280 980 | .loan-metrics | display: grid; tracks: eq eq eq; gap: 8px
loan-metrics | 640 | .loan-metrics | tracks: *
loan-metrics label | * | .loan-metrics span | color: --muted; font-size: 12px; font-weight: 750
loan-detail-grid | * | .loan-detail-grid | display: flex; flex-direction: column; gap: 10px
loan-timeline | * | .loan-timeline | display: flex; flex-direction: column; gap: 9px; margin-top: 18px; padding-top: 14px; border-top: 1px solid --line
loan-timeline title | * | .loan-timeline h3 | font-size: 15px
loan-actions | * | .loan-actions | display: flex; flex-direction: column; gap: 9px; margin-top: 18px
secondary-button disabled | * | [data-loan-copy-contract] | opacity: 0.48; cursor: not-allowed

@ setActiveView('assets'); const probe = document.querySelector('[data-assets-cards]');
@+ if (!probe.querySelector('.qv-probe')) probe.append(makeElement('div', { className: 'qv-probe' },
@+   makeElement('span', { className: 'table-status confirmed' }, 'Confirmed'),
@+   makeElement('span', { className: 'tx-kind' }, 'Transfer'),
@+   makeElement('span', { className: 'asset-card-tag holding' }, 'Holding'),
@+   makeElement('button', { type: 'button', className: 'hash-button' }, 'abc'),
@+   makeElement('button', { type: 'button', className: 'local-transaction' }, 'Saved'),
@+   makeElement('div', { className: 'history-card' }, 'Card'),
@+   makeElement('div', { className: 'portfolio-card' }, 'Token'),
@+   makeElement('div', { className: 'nft-record' }, 'NFT'),
@+   makeElement('span', { className: 'asset-mark' }, 'A')))
table-status | * | .qv-probe .table-status | padding: 5px 9px; border-radius: 999px; font-size: 12px; font-weight: 750; background-color: #173a2d; color: #75dea0
table-status pending | * | .qv-probe .table-status {-confirmed +pending} | background-color: #3d321e; color: #f0bf69
tx-kind | * | .qv-probe .tx-kind | padding: 4px 8px; border-radius: 999px; background-color: --green-soft; color: --green; font-weight: 800; display: inline-block
asset-card-tag | * | .qv-probe .asset-card-tag {-holding} | min-height: 24px; padding: 0px 9px; border: 1px solid --line; border-radius: 999px; color: --muted; font-size: 12px; font-weight: 800
asset-card-tag holding | * | .qv-probe .asset-card-tag | background-color: rgba(70, 230, 136, 0.14); border-color: rgba(70, 230, 136, 0.45); color: --green
asset-card-tag created | * | .qv-probe .asset-card-tag {-holding +created} | background-color: rgba(89, 169, 255, 0.14); border-color: rgba(89, 169, 255, 0.45); color: --blue
asset-card-tag fixed | * | .qv-probe .asset-card-tag {-holding +fixed} | background-color: rgba(255, 193, 96, 0.16); border-color: rgba(255, 193, 96, 0.44); color: #ffca68
hash-button | * | .qv-probe .hash-button | border-top-style: none; background-color: transparent; padding: 0px; color: #8fc3ff; font-weight: 750
local-transaction | * | .qv-probe .local-transaction | display: flex; flex-direction: column; gap: 5px; min-height: 82px; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface; text-align: left; cursor: pointer
local-transaction active | * | .qv-probe .local-transaction {+active} | border-color: #3e6fa3; background-color: #1f3550; color: #8fc3ff
history-card | * | .qv-probe .history-card | display: flex; flex-direction: column; gap: 8px; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface; color: --text
portfolio-card | * | .qv-probe .portfolio-card | display: flex; flex-direction: column; gap: 12px; min-height: 196px; padding: 13px; border: 1px solid --line; border-radius: 8px; background-color: --surface
nft-record | * | .qv-probe .nft-record | display: flex; flex-direction: column; gap: 10px; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: --surface; box-shadow: none; overflow-x: hidden; overflow-y: hidden; cursor: pointer
nft-record active | * | .qv-probe .nft-record {+active} | border-color: --blue; background-color: #17304d
asset-mark | * | .qv-probe .asset-mark | box-width: 42px; box-height: 42px; border-radius: 8px; font-weight: 800

@ setActiveView('addressbook')
addressbook-workspace | 1280 | .addressbook-workspace | display: grid; box-height: 552px; overflow-x: hidden; overflow-y: hidden
addressbook panel header | 1280 | .addressbook-workspace .panel-header | align-items: center
addressbook-controls | 1280 980 | .addressbook-controls | display: grid; tracks: * 190px; gap: 10px; margin-bottom: 12px
addressbook-controls | 640 | .addressbook-controls | tracks: *
addressbook-controls fields | * | .addressbook-controls input | min-height: 38px; padding: 8px 10px; border: 1px solid --line; border-radius: 8px; background-color: #121b24
addressbook-table-wrap | 1280 980 | .addressbook-table-wrap | overflow-x: auto; overflow-y: auto
addressbook-table-wrap | 640 | .addressbook-table-wrap | display: none
addressbook-table | 1280 980 | .addressbook-table | min-width: 760px
addressbook-card-list | 1280 980 | .addressbook-card-list | display: none
addressbook-card-list | 640 | .addressbook-card-list | display: flex; flex-direction: column; gap: 10px; overflow-y: auto
addressbook-state | * | [data-address-book-state] | min-height: 22px; color: --muted; font-size: 13px; text-align: right

@ setActiveView('addressdata'); document.querySelector('[data-address-data-selection]').classList.remove('hidden')
address-data-workspace | 1280 | .address-data-workspace | min-height: =innerHeight - 100
address-data panel header | 1280 | .address-data-header | align-items: flex-end
address-data-header | 980 640 | .address-data-header | flex-direction: column; align-items: stretch
address-data-actions | 1280 | .address-data-actions | display: grid; tracks: * *; gap: 10px
address-data-actions | 1180 | .address-data-actions | tracks: * *
address-data-actions | 980 640 | .address-data-actions | tracks: *
address-data-actions button | 980 640 | [data-address-data-refresh] | fills: yes
address-data-actions select | * | .address-data-actions select | fills: yes; min-height: 42px; padding-left: 11px; border: 1px solid --line; border-radius: 8px; background-color: #121b24
address-data-selection | 1280 1180 | [data-address-data-selection] | display: grid; tracks: * *; gap: 20px; align-items: start; margin-top: 18px; padding: 14px 0px 12px; border-top: 1px solid --line
address-data-selection | 980 640 | [data-address-data-selection] | tracks: *
address-data-groups | * | .address-data-groups | margin-top: 14px

@ setActiveView('settings')
settings-workspace | 1280 | .settings-workspace | display: grid; box-height: =Math.max(552, innerHeight - 142); overflow-x: hidden; overflow-y: hidden
settings panel header | 1280 | .settings-workspace .panel-header | align-items: center
settings-grid | 1280 980 | .settings-grid | display: grid; tracks: eq eq; gap: 12px; overflow-y: auto
settings-grid | 640 | .settings-grid | tracks: *
settings-section | * | .settings-section | display: flex; flex-direction: column; justify-content: flex-start; gap: 11px; padding: 13px; border: 1px solid --line; border-radius: 8px; background-color: --surface
settings-section title | * | .settings-section h3 | font-size: 16px
settings-section label | * | .settings-section > label | display: flex; flex-direction: column; gap: 7px; color: --muted; font-size: 13px; font-weight: 750
settings-section field | * | [data-settings-default-node] | fills: yes; min-height: 38px; padding: 8px 10px; border: 1px solid --line; border-radius: 8px; background-color: #121b24
settings-section text area | * | .settings-section textarea | min-height: 82px; resize: vertical
settings-help | * | .settings-help | color: --muted; font-size: 12px; line-height: 1.45; margin-top: -3px; margin-bottom: 2px
settings-path-row | * | .settings-path-row | display: flex; align-items: center; gap: 8px
settings-path-row button | * | .settings-path-row button | box-width: 42px; padding: 0px; min-width: 0px
check-row | * | .settings-section > .check-row | display: grid; tracks: 18px *; align-items: center

@ setActiveView('dashboard'); toggleNodeModal(true)
modal-backdrop | * | [data-node-modal] | display: flex; align-items: flex-end; justify-content: flex-end; position: fixed; z-index: 30; padding: 24px; background-color: rgba(2, 8, 14, 0.52); box-width: =clientWidth; box-height: =clientHeight
node-modal | * | [data-node-modal] .node-modal | box-width: =Math.min(360, innerWidth - 32); padding: 16px; border: 1px solid --line; border-radius: 8px; background-color: --surface; box-shadow: rgba(23, 32, 29, 0.22) 0px 24px 70px 0px; right-gap: 24px; bottom-gap: 24px
info-button close | * | [data-node-close] | box-width: 30px; box-height: 30px
node dialog title | * | #node-modal-title | font-size: 17px

@ toggleNodeModal(false); toggleNftInstructionsModal(true)
nft-instructions-backdrop | 1280 980 | [data-nft-instructions-modal] | align-items: center; justify-content: center; padding: 24px
nft-instructions-backdrop | 640 | [data-nft-instructions-modal] | padding: 12px
nft-instructions-modal | 1280 980 | .nft-instructions-modal | box-width: =Math.min(900, innerWidth - 32); max-height: =innerHeight - 48; overflow-y: auto
nft-instructions-modal | 640 | .nft-instructions-modal | box-width: =clientWidth - 24; max-height: =innerHeight - 24; padding: 12px
nft-instructions-body | * | .nft-instructions-body | display: flex; flex-direction: column; gap: 16px; margin-top: 14px
nft-instructions-body section | 1280 980 | .nft-instructions-body section | display: flex; flex-direction: column; gap: 10px; padding: 14px; border: 1px solid --line; border-radius: 8px; background-color: #121b24
nft-instructions-body section | 640 | .nft-instructions-body section | padding: 12px
nft-instructions-body title | * | .nft-instructions-body h3 | font-size: 16px
nft-instructions-body text | * | .nft-instructions-body p | color: --muted; line-height: 1.45
nft-hosting-links | 1280 980 | .nft-hosting-links | display: grid; tracks: eq eq eq eq
nft-hosting-links | 640 | .nft-hosting-links | tracks: *
nft-hosting-links link | * | .nft-hosting-links a | min-height: 40px; place-items: center; border: 1px solid #2d5f93; border-radius: 8px; background-color: #183557; color: #8fc3ff; font-weight: 800; text-decoration-line: none
nft-instructions pre | * | .nft-instructions-body pre | overflow-x: auto; padding: 12px; border: 1px solid --line; border-radius: 8px; background-color: #0d151d; font-size: 12px; line-height: 1.45
nft-instructions pre code | * | .nft-instructions-body pre code | color: --text; white-space: pre

@ toggleNftInstructionsModal(false); openCacheClearModal()
cache-clear-options | * | .cache-clear-options | display: flex; flex-direction: column; gap: 10px; margin-top: 16px
@ document.querySelector('[data-cache-clear-modal]').classList.add('hidden'); toggleHistoryExportModal(true)
history-export-options | * | .history-export-options | display: flex; justify-content: center; gap: 12px; margin-top: 16px
@ toggleHistoryExportModal(false)
modal-form | * | [data-wallet-switch-form] | margin-top: 14px
)TABLE";

// Reads the rows of a table that apply at `width` and answers the differences found, as
// "rule (selector): property is X, not Y".
constexpr const char* kCheckRows = R"JS(
const [table, width] = arguments;
const palette = { "--bg": "#111820", "--surface": "#18222d", "--surface-soft": "#202d39", "--text": "#edf3f7",
  "--muted": "#9facb8", "--line": "#30404e", "--green": "#58d08b", "--green-soft": "#173a2d", "--blue": "#7db7ff",
  "--shadow": "rgba(2, 8, 14, 0.34) 0px 18px 44px 0px" };
const hex = (text) => text.replace(/#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})\b/gi,
  (_, r, g, b) => `rgb(${parseInt(r, 16)}, ${parseInt(g, 16)}, ${parseInt(b, 16)})`);
const colour = (text) => hex(text.replace(/--[a-z-]+/g, (name) => palette[name] ?? name)).replace(/\btransparent\b/, "rgba(0, 0, 0, 0)");
const sides = ["top", "right", "bottom", "left"];
const four = (values) => [values[0], values[1] ?? values[0], values[2] ?? values[0], values[3] ?? values[1] ?? values[0]];
// A declaration as longhands.
function expand(property, value) {
  const parts = value.split(/\s+(?![^(]*\))/);
  if (property === "padding" || property === "margin") {
    const v = four(parts);
    return sides.map((side, i) => [`${property}-${side}`, v[i]]);
  }
  if (property === "gap") return [["row-gap", parts[0]], ["column-gap", parts[1] ?? parts[0]]];
  if (property === "border-radius") return ["top-left", "top-right", "bottom-right", "bottom-left"].map((c) => [`border-${c}-radius`, value]);
  if (property === "border-color") return sides.map((side) => [`border-${side}-color`, value]);
  const border = /^border(?:-(top|right|bottom|left))?$/.exec(property);
  if (border) {
    const on = border[1] ? [border[1]] : sides;
    return on.flatMap((side) => [[`border-${side}-width`, parts[0]], [`border-${side}-style`, parts[1]], [`border-${side}-color`, parts.slice(2).join(" ")]]);
  }
  return [[property, value]];
}
// "=expr" values: numbers, innerWidth, innerHeight, + and -, min(...) and max(...) (the page's
// policy allows no eval).
function number(expression) {
  const tokens = expression.replace(/Math\./g, "").match(/innerWidth|innerHeight|clientWidth|clientHeight|min|max|\d+(?:\.\d+)?|[-+(),]/g);
  let at = 0;
  const term = () => {
    const token = tokens[at++];
    if (token === "innerWidth") return innerWidth;
    if (token === "innerHeight") return innerHeight;
    if (token === "clientWidth") return document.documentElement.clientWidth;
    if (token === "clientHeight") return document.documentElement.clientHeight;
    if (token === "min" || token === "max") {
      at += 1;
      const values = [sum()];
      while (tokens[at] === ",") { at += 1; values.push(sum()); }
      at += 1;
      return token === "min" ? Math.min(...values) : Math.max(...values);
    }
    if (token === "(") { const value = sum(); at += 1; return value; }
    return Number(token);
  };
  const sum = () => {
    let value = term();
    while (tokens[at] === "+" || tokens[at] === "-") value = tokens[at++] === "+" ? value + term() : value - term();
    return value;
  };
  return sum();
}
const near = (a, b) => Math.abs(a - b) <= 1;
const px = (text) => parseFloat(text);
function lineBoxes(element) {
  const range = document.createRange();
  range.selectNodeContents(element);
  return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
}
function measured(element, pseudo, property, expected) {
  const box = element.getBoundingClientRect();
  const style = getComputedStyle(element, pseudo || null);
  const bound = (actual) => {
    if (expected.startsWith(">=")) return [actual >= px(expected.slice(2)) - 0.5, actual];
    const want = expected.startsWith("=") ? number(expected.slice(1)) : px(expected);
    return [near(actual, want), actual, want];
  };
  switch (property) {
    case "box-width": return bound(box.width);
    case "box-height": return bound(box.height);
    case "lines": { const n = lineBoxes(element); return [n === Number(expected), n]; }
    case "after": {
      const before = element.previousElementSibling;
      if (!before) return [false, "no element before"];
      return bound(box.top - before.getBoundingClientRect().bottom);
    }
    case "right-gap": return bound(document.documentElement.clientWidth - box.right);
    case "bottom-gap": return bound(document.documentElement.clientHeight - box.bottom);
    case "at-end": {
      const parent = element.parentElement.getBoundingClientRect();
      const p = getComputedStyle(element.parentElement);
      const end = parent.right - px(p.borderRightWidth) - px(p.paddingRight);
      return [near(box.right, end), box.right, end];
    }
    case "fills": {
      const parent = element.parentElement;
      const p = getComputedStyle(parent);
      const room = parent.clientWidth - px(p.paddingLeft) - px(p.paddingRight);
      return [near(box.width, room), box.width, room];
    }
    case "tracks": {
      const tracks = style.gridTemplateColumns.split(/\s+/).filter((t) => t !== "");
      const want = expected.split(/\s+/);
      if (tracks.length !== want.length) return [false, style.gridTemplateColumns];
      const equal = tracks.filter((_, i) => want[i] === "eq").map(px);
      const ok = want.every((w, i) => w === "*" || w === "eq" || near(px(tracks[i]), px(w))) &&
        equal.every((t) => near(t, equal[0]));
      return [ok, style.gridTemplateColumns];
    }
    case "line-height": return [near(px(style.lineHeight), px(style.fontSize) * Number(expected)), style.lineHeight];
  }
  if (expected.startsWith("=")) {
    const want = number(expected.slice(1));
    return [near(px(style.getPropertyValue(property)), want), style.getPropertyValue(property), want];
  }
  return null;
}
const found = [];
let rows = 0;
for (const line of table.split("\n")) {
  if (line.trim() === "") continue;
  const [rule, widths, target, declarations] = line.split(" | ").map((part) => part.trim());
  const at = widths === "*" ? [1280, 980, 640] : widths.split(" ").map(Number);
  if (!at.includes(width)) continue;
  rows += 1;
  const [, selectorText, stateText = ""] = /^(.*?)(?:\s*\{([^}]*)\})?$/.exec(target);
  const [selector, pseudo] = selectorText.split(/(?=::)/);
  const element = document.querySelector(selector);
  if (!element) { found.push(`${rule} (${selectorText}): no element`); continue; }
  const states = stateText.split(/\s+/).filter((s) => s !== "" && s !== "hover");
  const undo = [];
  for (const state of states) {
    if (state === "focus") {
      element.focus();
      if (document.activeElement !== element || !document.hasFocus()) found.push(`${rule}: could not focus (${document.activeElement?.outerHTML?.slice(0, 60)}, ${document.hasFocus()})`);
      undo.push(() => element.blur());
    }
    else if (state === "shown") {
      const had = [element.classList.contains("hidden"), element.hasAttribute("hidden")];
      element.classList.remove("hidden");
      element.removeAttribute("hidden");
      undo.push(() => { element.classList.toggle("hidden", had[0]); if (had[1]) element.setAttribute("hidden", ""); });
    }
    else if (state === "disabled") { const was = element.disabled; element.disabled = true; undo.push(() => { element.disabled = was; }); }
    else {
      const name = state.slice(1);
      const had = element.classList.contains(name);
      element.classList.toggle(name, state[0] === "+");
      undo.push(() => element.classList.toggle(name, had));
    }
  }
  for (const declaration of declarations.split(/;\s*/)) {
    if (declaration.trim() === "") continue;
    const colon = declaration.indexOf(":");
    const property = declaration.slice(0, colon).trim();
    const value = declaration.slice(colon + 1).trim();
    const m = measured(element, pseudo, property, value);
    if (m) {
      if (!m[0]) found.push(`${rule} (${selectorText}): ${property} is ${m[1]}, not ${m.length > 2 ? m[2] : value}`);
      continue;
    }
    for (const [longhand, want] of expand(property, value)) {
      const options = want.split(" or ").map((option) => colour(option.trim()));
      const style = getComputedStyle(element, pseudo || null);
      const alternatives = options.map((option) => {
        const [name, wanted] = option.startsWith("-webkit-") ? option.split(/:\s*/) : [longhand, option];
        return [name, wanted];
      });
      const ok = alternatives.some(([name, wanted]) => style.getPropertyValue(name).trim() === wanted);
      if (!ok) found.push(`${rule} (${selectorText}): ${longhand} is ${style.getPropertyValue(longhand)}, not ${options.join(" or ")}`);
    }
  }
  for (const restore of undo.reverse()) restore();
}
return { rows, found };
)JS";

// The network information a node answers: version, network, time, prefix, height, next
// difficulty, chain and mempool transactions, largest fee.
testing::Bytes network_info_payload() {
  // The fields follow one another with no lengths or separators, so a reader finds them by
  // position alone and their order and widths must not change. They add up to 1 + 7 + 4 + 4 + 4 +
  // 8 + 4 + 4 + 8 = 44 bytes, with the height at bytes 16 to 19.
  testing::Bytes payload;
  // Appends a number lowest byte first, cut to the given count of bytes. The height, 123456 or
  // 0x1E240, in 4 bytes becomes 40 E2 01 00. The count may be at most 8: a ninth byte would shift
  // a 64-bit value by 64, which C++ leaves undefined.
  auto put = [&payload](std::uint64_t value, int bytes) {
    // The cast keeps the low 8 bits of the shifted value, so each turn yields the next higher
    // byte. A value too large for its count loses its upper bytes without notice.
    for (int i = 0; i < bytes; ++i) payload.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // The version is a single byte, so it is pushed directly and needs no byte order.
  payload.push_back(1);
  // Going through std::string leaves out the terminating zero that a loop over the literal itself
  // would include. Seven bytes go in, and one more would move each field behind them.
  for (const char c : std::string("testnet")) payload.push_back(static_cast<std::uint8_t>(c));
  // As 4 bytes, lowest first, 1700000000 (0x6553F100) is 00 F1 53 65.
  put(1700000000, 4);
  // Again the bare characters, four of them, which brings the payload to 16 bytes before the
  // height.
  for (const char c : std::string("VQZT")) payload.push_back(static_cast<std::uint8_t>(c));
  // The dialog tests wait for this number as text in the height line to know that this node's
  // answer has arrived. Change it here and in those waits together, or they run into their time
  // limit.
  put(123456, 4);
  // Takes 8 bytes where the counts after it take 4. The value 4096 becomes 00 10 followed by six
  // zero bytes.
  put(4096, 8);
  put(5000, 4);
  // The mempool count differs from the chain count before it, 3 against 5000, so the two
  // neighbouring 4-byte fields can't be mixed up without changing the bytes.
  put(3, 4);
  // The last field, 8 bytes wide: 250000 (0x3D090) becomes 90 D0 03 and five zero bytes.
  put(250000, 8);
  // The bytes are handed over bare, as the content of a reply. Nothing is put in front of them
  // here to say how long they are.
  return payload;
}

// A window size in px, filled by position as {width, height}. Swapping the two would still compile
// and would select the wrong rows, because the width also decides which rows of a table are read.
struct Size {
  // Compared for equality with the widths a row names, not as a range. A window of 1241 px would
  // match neither a row for 1240 nor one for `*`, so a new size in kSizes reads nothing until rows
  // name it.
  int width;
  // No row is chosen by height, but expected values depend on it through innerHeight, as in
  // `min-height: =innerHeight`.
  int height;
};
// The window sizes a user has: the wide, narrow and phone layouts, and the two breakpoints in
// between that rows name.
const std::vector<Size> kSizes = {{1280, 800}, {1240, 800}, {1180, 760}, {980, 760}, {640, 760}};

// Fixture for the layout tests. It sets the node's replies before the page starts, opens a wallet
// when a test needs one, and reads a table in three steps: groups_of splits the text into parts,
// differences goes through the window sizes and the parts, and kCheckRows compares the rows inside
// the page. Rows that need a real pointer are taken out of the common pass and read one at a time
// after hover or user_click. The differences come back as text, so that one run reports them
// together instead of stopping at the first.
class LayoutRulesTest : public PageTest {
 protected:
  // The replies have to be in place before the page can ask for them. NodeDialogTest overrides
  // this and calls it first, so what is set here also holds for its tests.
  void before_start() override {
    // Lets the wallet count as registered. create_wallet waits for registrationRegistered to turn
    // true and would run into its time limit without such an answer.
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
    // Supplies the figures of the node dialog. The dialog tests recognise this node by its height
    // of 123456.
    node_.set_reply(static_cast<std::uint8_t>(kRequestNetworkInfo), network_info_payload());
    // A token beside the base coin, so that the dashboard draws a token row.
    node_.set_reply(static_cast<std::uint8_t>(kRequestAddressBalances),
                    testing::balances_reply({{"VQZT", 0, 150000000}, {"ABC", 0, 5}}));
  }

  // Sets the window size and returns after the page has had time to lay itself out for it. A frame
  // callback runs before its frame is painted, so the script asks for a second frame from inside
  // the first: by then the styles of the new width have been through a layout. The script then
  // calls arguments[0], the callback by which an asynchronous script tells the driver that it is
  // done.
  void resize(int width, int height) {
    // ASSERT_TRUE leaves only this helper, not the test that called it. A caller that must not go
    // on with a wrong size has to ask HasFatalFailure itself, as differences does.
    ASSERT_TRUE(resize_window(width, height)) << width << "x" << height;
    (void)session_->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));");
  }

  // Goes from the start screen to an open, registered wallet. It needs the start screen to be
  // showing, since it begins with a click on a mode button there. Its assertions end this helper
  // only, so after a failure the calling test carries on and fails again at its own waits or
  // checks.
  void create_wallet() {
    // The click brings up the create form, which must come before the submit that fills it.
    click("[data-start-mode='create']");
    // Key and confirmation are the same constant. Differing ones are refused with "Wallet keys do
    // not match.", as the start screen tests show.
    submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", kWalletKey}, {"wallet-key-confirm", kWalletKey}});
    // When the wallet doesn't open, the failure text carries the page's own message, which says
    // more than a bare false would.
    ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-startup-message]').textContent;");
    // Registration is known later than the opening of the wallet, because it takes an answer from
    // the node. Waiting for it lets the notice and the badge settle before a test starts to read
    // or picture the dashboard.
    ASSERT_TRUE(wait("return registrationRegistered;", true));
  }
  // Moves the driver's pointer over the element, as a user's mouse would.
  bool hover(const std::string& selector) {
    // The pointer is aimed by the driver's own reference to the element, which this lookup returns
    // as an object with one entry: a fixed key and the element's id. That is why the id can be
    // taken below as the first value, without naming the key.
    auto found = session_->command("POST", "/session/" + session_id() + "/element",
                                   {{"using", "css selector"}, {"value", selector}});
    // Covers a lookup that failed and one that answered nothing. No test failure is recorded here:
    // the false tells differences to list the row as one whose element could not be pointed at.
    if (!found || found->empty()) return false;
    // A pointer move to a place outside the visible area is an error for the driver, so the
    // element is scrolled in first. The centre is used rather than the nearest edge because the
    // top bar sticks to the top and the narrow layouts have a fixed bar at the bottom; at an edge
    // either could cover the element and take the hover itself.
    js("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", Json::array({selector}));
    // The long key is the constant by which the WebDriver standard marks an object as an element
    // reference. With such an origin, the x and y of 0 below mean the middle of the element's
    // visible part, not its corner.
    const Json origin = {{"element-6066-11e4-a52e-4f735466cecf", found->begin()->get<std::string>()}};
    // A duration of 0 makes the move a single jump, so the pointer does not pass over other
    // elements on its way and leave their hover styles in transition.
    auto moved = mouse_actions(
        Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"origin", origin}, {"x", 0}, {"y", 0}}}));
    // Recorded without ending the test, so the remaining rows are still read. The streamed error
    // is evaluated only when the expectation fails, so asking for it after a successful move does
    // not happen.
    EXPECT_TRUE(moved) << selector << ": " << moved.error();
    return moved.has_value();
  }
  // A click through the driver's pointer, which focuses the window as well as the element (a
  // script's focus() leaves a window without the input focus unfocused, and :focus unmatched).
  bool user_click(const std::string& selector) {
    // The same lookup as in hover, again giving an object whose one value is the element's id.
    auto found = session_->command("POST", "/session/" + session_id() + "/element",
                                   {{"using", "css selector"}, {"value", selector}});
    // As in hover, a missing element is answered with false and left for the caller to report.
    if (!found || found->empty()) return false;
    // The driver's click command scrolls the element into view by itself and clicks the middle of
    // it, so no scroll script is needed here. It leaves the pointer on the element, which is why
    // differences calls unhover after focus rows too.
    auto clicked = session_->command("POST", "/session/" + session_id() + "/element/" + found->begin()->get<std::string>() + "/click");
    // A click can fail although the element exists, for instance when something else covers it.
    // The selector in the message tells which row was concerned.
    EXPECT_TRUE(clicked) << selector << ": " << clicked.error();
    return clicked.has_value();
  }
  // Moves the pointer to the window's top left corner, away from what the rows read.
  void unhover() {
    // With the viewport as origin, 0 and 0 are the window's corner itself. Without this move the
    // last element would keep its hover styles, and a later row that reads the same element at
    // rest would see the wrong colours.
    auto moved = mouse_actions(
        Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"origin", "viewport"}, {"x", 0}, {"y", 0}}}));
    EXPECT_TRUE(moved) << moved.error();
  }
  // A part of the table: the script that brings its part of the page into view, its rows
  // read in one pass, and its rows read with the pointer over (or clicked on) their element.
  struct Group {
    // The "@" line joined with the "@+" lines after it. It is empty for rows that stand before the
    // first "@". differences runs it again at each window size, so it must give the same page on a
    // second run.
    std::string prepare;
    // One row per line, each ended by a newline, in the form that kCheckRows splits again. Rows of
    // other widths are still among them; the script in the page skips those.
    std::string rows;
    // Whole row lines, kept apart because a pointer can be on one element at a time while the
    // other rows are read in a single script. They are checked after `rows`, on the page as
    // `prepare` left it.
    std::vector<std::string> hovered;
  };
  // Cuts a table into groups line by line. An "@" line opens a group and the lines up to the next
  // one belong to it, so the order of the table is kept and a row can rely on the script above it.
  // Blank lines carry no meaning and fall through the branches.
  static std::vector<Group> groups_of(const std::string& table) {
    // Starts with one empty group so that groups.back() is valid from the first line. Both tables
    // open with an "@" line, so this group stays empty there and its check reads 0 rows.
    std::vector<Group> groups(1);
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      // Has to be asked before the plain "@", because a continuation starts with that sign as
      // well. In the other order each "@+" line would open a group of its own, with half a script
      // that begins with a plus sign.
      if (line.starts_with("@+")) {
        // The two marker characters are dropped and a line break is put in their place, so the
        // joined script keeps the lines it was written in. A "@+" line directly after rows would
        // still extend the script of the group they belong to, which runs before them.
        groups.back().prepare += "\n" + line.substr(2);
      } else if (line.starts_with("@")) {
        // The new group gets the script without its "@", and no rows yet.
        groups.push_back({line.substr(1), "", {}});
      } else if (line.find(" | ") != std::string::npos) {
        // The separator is what makes a line a row. The spaces around the bar count: a line that
        // uses a bare "|" would be dropped here without a word, which the lower bound on rows read
        // in differences helps to notice.
        if (line.find("{hover") != std::string::npos || line.find("{focus") != std::string::npos) {
          // The search is for "{hover" or "{focus" with the brace, so the pointer state must be
          // the first in its list. `{focus +error}` would be read with a pointer, while `{+error
          // focus}` would go to the common pass.
          groups.back().hovered.push_back(line);
        } else {
          // The newline has to be put back because getline removed it, and kCheckRows splits its
          // text at newlines.
          groups.back().rows += line + "\n";
        }
      }
    }
    return groups;
  }
  // The part of a row after its `n`th " | ".
  static std::string field(const std::string& row, int n) {
    // Counts from 0: field 0 is the rule's name, 1 the widths, 2 the selector with its states, 3
    // the declarations. In "a | 1280 | b | c" with n = 1, the separator is found at 1, so `at`
    // becomes 4; the next one is at 8, and the 4 characters between are "1280".
    std::size_t at = 0;
    // Each turn steps past one separator, which is 3 characters long. The row must hold at least n
    // of them: a search that finds none gives npos, and adding 3 to that wraps round to the start
    // of the text.
    for (int i = 0; i < n; ++i) at = row.find(" | ", at) + 3;
    // For the last field there is no further separator. The count is then npos less `at`, far more
    // than is left, and substr stops at the end of the row.
    return row.substr(at, row.find(" | ", at) - at);
  }
  // The rows of `table` at every size, as "<width> px: <difference>".
  std::vector<std::string> differences(const std::string& table, int least_rows) {
    // Gathers the differences of the sizes read so far, so a test fails once with a full list. An
    // empty result means that each row read agreed, and the row count at the end shows that rows
    // were read at all.
    std::vector<std::string> found;
    // Counts a row once for each width it is read at. A `*` row adds 3 over the five sizes, a row
    // for "1240 1180" adds 2.
    int rows_read = 0;
    // The part's script runs in the same turn as the check, so that nothing the page does in
    // between (a view's refresh redrawing its list) comes between them.
    auto check = [&](const std::string& prepare, const std::string& rows, int width) {
      // The group's script stands in braces of its own because several groups declare a `const
      // probe`, which must not clash with the names in kCheckRows. The rows and the width reach
      // kCheckRows as its `arguments`. There each declaration is first tried as a measured
      // property, within 1 px, and otherwise taken apart into longhands and compared as text:
      // `padding: 0px 8px 12px` asks for 0, 8, 12 and 8 px from top round to left, and #24364a for
      // rgb(36, 54, 74).
      const Json answer = js("{" + prepare + "\n}\n" + kCheckRows, Json::array({rows, width}));
      // A script that breaks off gives no object with results. It is listed as a difference,
      // because otherwise a group whose script fails would look like one without any. The return
      // with push_back just ends the lambda, as both yield nothing.
      if (!answer.is_object()) return found.push_back(std::to_string(width) + " px: the check did not run");
      // The script counts a row as soon as its width applies, before it looks for the element. A
      // row whose element is missing is therefore counted and also listed as "no element".
      rows_read += answer.value("rows", 0);
      // The width is put in front because the same rule can fail at one size and hold at another,
      // as in "640 px: panel (.balance-panel): padding-top is 14px, not 15px".
      for (const auto& difference : answer["found"]) found.push_back(std::to_string(width) + " px: " + difference.get<std::string>());
    };
    // The split does not depend on the window, so it is done once and the groups are used again
    // for each size.
    const auto groups = groups_of(table);
    // The sizes run from wide to narrow and the last is 640 by 760. The window keeps that size
    // afterwards, so a caller that needs another must set it.
    for (const Size size : kSizes) {
      resize(size.width, size.height);
      // The assertion in resize ended only resize, so the failure is picked up here. Reading on
      // would compare the rows of one layout with the styles of another and list differences that
      // mean nothing. The single line returned also keeps the caller from taking the result for
      // agreement.
      if (::testing::Test::HasFatalFailure()) return {"the window did not take its size"};
      for (const Group& group : groups) {
        // The common rows come first and are read in one script right after the group's own. The
        // script of the rows puts back the classes and the disabled state it changes for a row, so
        // the pointer rows below find the page as the group prepared it.
        check(group.prepare, group.rows, size.width);
        // Each of these rows takes several round trips to the driver: point, read, move away. That
        // is the price of a real hover, which a script in the page can't bring about.
        for (const auto& row : group.hovered) {
          // The widths are separated by blanks, so reading words from a stream gives them one by
          // one: "1280 980" yields "1280" and then "980".
          std::istringstream named(field(row, 1));
          bool applies = false;
          for (std::string w; named >> w;) {
            // `*` means these three widths and not every size in kSizes. kCheckRows uses the same
            // list, and the two have to stay alike: if they differ, a row is pointed at here and
            // then skipped there, or never reaches it.
            const bool three = size.width == 1280 || size.width == 980 || size.width == 640;
            // True as soon as one word fits. At 1180 px neither `*` nor "1280 980" applies; at 980
            // px both do. The whole word is compared, so "980" can't match inside a longer number.
            applies = applies || (w == "*" && three) || w == std::to_string(size.width);
          }
          // Decided before the pointer is moved. kCheckRows would skip such a row anyway, but its
          // element may not be drawn at this width, and pointing at it would then be listed as a
          // failure.
          if (!applies) continue;
          const std::string target = field(row, 2);
          // Cuts off the state list, as the driver's lookup takes a plain CSS selector:
          // `[data-start-mode='create'] {hover}` becomes `[data-start-mode='create']`. The blank
          // before the brace must be there in the table.
          const std::string selector = target.substr(0, target.find(" {"));
          // A focus row gets a real click because the window needs the input focus too before
          // :focus can match. For a hover row a click would be wrong: on a navigation item or a
          // button it would carry out the action and change the page.
          const bool pointed = row.find("{focus") != std::string::npos ? user_click(selector) : hover(selector);
          if (!pointed) {
            found.push_back(std::to_string(size.width) + " px: " + selector + ": the pointer could not be moved over it");
            // Without the pointer on it the element would show its resting style, and each
            // property of the row would be listed as wrong. One line about the pointer says what
            // happened.
            continue;
          }
          // The group's script is left out here: the page is still as it was prepared, and running
          // it again might redraw the element that the pointer has just reached. kCheckRows drops
          // the word `hover` from the states, since the pointer has brought it about, while for
          // `focus` it calls focus() again, reports a window without focus, and blurs the field
          // when the row is done.
          check("", row + "\n", size.width);
          // Done after the row has been read and before the next one, so that no two rows see each
          // other's hover.
          unhover();
        }
      }
    }
    // Guards against an empty pass: if the splitting or the widths went wrong, nothing would be
    // compared and the list of differences would be empty as well. The comparison is strict, so a
    // bound of 100 needs at least 101 readings, counted per width. Raise it along with the table.
    EXPECT_GT(rows_read, least_rows) << "the table was not read whole";
    return found;
  }
  // Pictures at the three sizes of the layouts, as <name>_<width>.png, for people to judge;
  // `focus` is scrolled into sight first at each size, and `reachable` must be (`unreachable`).
  void pictures(const std::string& name, const std::string& focus = "", const std::vector<std::string>& reachable = {}) {
    // The two sizes in between, 1240 and 1180, are left out. The run ends at 640 by 760 and leaves
    // the window there, so steps after a call start from the phone layout unless they resize.
    for (const Size size : {Size{1280, 800}, Size{980, 760}, Size{640, 760}}) {
      resize(size.width, size.height);
      // `nearest` moves the page only if the element is not fully in sight already, and then by
      // the least distance. The picture so shows the place where the page itself put the message
      // whenever that was visible. The wait for two frames after it lets the scroll be painted.
      if (!focus.empty()) js("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' });", Json::array({focus}));
      (void)session_->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));");
      // The folder is taken from the directory the test is run in, and the width keeps the three
      // pictures of one name apart: "node_dialog" gives node_dialog_1280.png, node_dialog_980.png
      // and node_dialog_640.png. A second call with the same name writes to the same paths.
      const fs::path shot = fs::current_path() / "artifacts" / (name + "_" + std::to_string(size.width) + ".png");
      const Status saved = session_->save_screenshot(shot);
      // A picture that can't be taken is only mentioned on the error stream. The pictures are for
      // looking at, and the checks of the test don't depend on them.
      if (!saved) std::cerr << "picture " << shot.filename().string() << " not taken: " << saved.error() << "\n";
      // An empty list means that the caller only wants pictures. Otherwise the check comes after
      // the scroll to `focus`, so the elements must be reachable together from that one position.
      if (!reachable.empty()) {
        // The empty array is the good result. When it fails, the elements that could not be
        // reached are printed with the picture's name and the width.
        EXPECT_EQ(unreachable(reachable), Json::array()) << name << " at " << size.width << " px";
      }
    }
  }
  // Puts each line on a row of its own, indented under the heading that gtest prints. No lines
  // give an empty text.
  std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
  }
};

// The start screen has to come first, because it is gone once a wallet is open. Both tables are
// judged with EXPECT, so differences on the start screen don't keep the rest from being read.
TEST_F(LayoutRulesTest, TheStyleTableHoldsOnTheStartScreenAndWithAWalletOpen) {
  // The bound lies a little under what the table gives over the widths, so that it notices a lost
  // part and not the removal of a single row.
  const auto start = differences(kStartTable, 100);
  EXPECT_TRUE(start.empty()) << listed(start);
  // differences has left the window at 640 by 760. The wallet is created in the wide layout again.
  resize(1280, 800);
  // The start table's first script showed the forms together so that they could be read. They are
  // hidden again here, so that the click in create_wallet opens its form from the state a user
  // would have.
  js("document.querySelectorAll('.startup-form').forEach((form) => form.classList.add('hidden'));");
  create_wallet();
  // The token row is drawn from the node's balances, which come some time after the wallet opens.
  // Read too early, the rows about `.token-row` would be listed with "no element".
  ASSERT_TRUE(wait("return document.querySelector('.token-row') !== null;", true)) << "the dashboard draws its token row";
  // The bound is higher because this table is much longer and its rows are read at up to five
  // widths.
  const auto app = differences(kAppTable, 600);
  EXPECT_TRUE(app.empty()) << listed(app);
}

// The four mode buttons stand in one column, each title on one line, at every size.
TEST_F(LayoutRulesTest, TheStartScreensModeButtonsFormOneColumn) {
  // The heights differ too, but the column is checked by the edges of the buttons alone, so
  // nothing here depends on how much of the card is in view.
  for (const Size size : {Size{1280, 800}, Size{980, 760}, Size{640, 760}}) {
    resize(size.width, size.height);
    // Equal edges are tested by counting distinct values: when the left edges, rounded to whole
    // px, agree, the set has size 1, and the same goes for the widths. Each button must start 10
    // px below the end of the one before, which rules out two side by side. A title is an inline
    // element and has one rectangle per line, so a single rectangle means that it did not wrap.
    const Json layout = js(R"JS(
      const boxes = [...document.querySelectorAll('.startup-action')].map((b) => b.getBoundingClientRect());
      return { lefts: new Set(boxes.map((b) => Math.round(b.left))).size, widths: new Set(boxes.map((b) => Math.round(b.width))).size,
               downwards: boxes.every((b, i) => i === 0 || Math.round(b.top - boxes[i - 1].bottom) === 10),
               titles: [...document.querySelectorAll('.startup-action strong')].every((t) => t.getClientRects().length === 1) };
    )JS");
    // Writing the answer out and parsing it as nlohmann::json gives both sides the same type,
    // whose objects compare by content, so the order in which the script listed its keys doesn't
    // matter.
    EXPECT_EQ(nlohmann::json::parse(layout.dump()),
              nlohmann::json({{"lefts", 1}, {"widths", 1}, {"downwards", true}, {"titles", true}}))
        << size.width << " px";
  }
  // Taken before any mode is chosen, so these show the bare start screen. The window is 640 px
  // wide from here on.
  pictures("start_screen");
  // A refusal of the create form, brought into sight.
  click("[data-start-mode='create']");
  // The confirmation has a blank more than the key. The refusal expected below shows that keys are
  // compared as typed, with blanks at the end counting.
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "abc"}, {"wallet-key-confirm", "abc "}});
  // The whole message must match, so that a refusal for some other reason doesn't pass for this
  // one.
  ASSERT_TRUE(wait("return document.querySelector('[data-startup-message]').textContent;", "Wallet keys do not match."));
  // The message is scrolled into sight at each size, and the submit button must be reachable from
  // the same position, since the user needs both to try again.
  pictures("start_screen_refused", "[data-startup-message]", {"[data-startup-message]", "[data-create-wallet-submit]"});
}

// A refusal after a form is submitted shows where the user looks, however long the card is.
TEST_F(LayoutRulesTest, AStartFormsRefusalIsBroughtIntoSight) {
  // One refused submit. The strings are the page's names without "data-" in front: `mode` is the
  // value of data-start-mode, while `form` and `message` become `[data-...]` selectors below.
  struct Case {
    Size size;
    std::string mode, form, message;
    // Field names and what to type into them. An empty object submits the form as it stands.
    Json fields;
  };
  // One case for each of the four modes, spread over the three layouts instead of trying each mode
  // at each size. What is sent can't be accepted: keys that differ in the first two, a name
  // without an image in the third, and no wallet chosen in the last.
  const std::vector<Case> cases = {
      {{1280, 800}, "create", "create-wallet-form", "startup-message",
       {{"wallet-name", "Main"}, {"wallet-key", "abc"}, {"wallet-key-confirm", "abc "}}},
      {{980, 760}, "import-key", "import-key-form", "import-message",
       {{"import-wallet-name", "Main"}, {"import-private-key", "00"}, {"import-wallet-key", "a"}, {"import-wallet-key-confirm", "b"}}},
      {{640, 760}, "import-image", "import-image-form", "import-image-message", {{"import-image-wallet-name", "Main"}}},
      {{1280, 800}, "load", "load-wallet-form", "load-message", Json::object()},
  };
  // The cases share one page, so each pass must end with its form closed again or the next mode
  // would start from a different screen.
  for (const Case& c : cases) {
    resize(c.size.width, c.size.height);
    // Back to the top first. A scroll position left over from the case before could have the
    // message in view already, and the test would prove nothing about the page's own scrolling.
    js("window.scrollTo(0, 0);");
    click("[data-start-mode='" + c.mode + "']");
    // None of the helpers before the check scrolls to the message, so if it is in sight, the page
    // brought it there.
    submit(c.form, c.fields);
    // Waits for the error class and not for a text, because the four forms word their refusals
    // differently.
    ASSERT_TRUE(wait("return document.querySelector('[data-" + c.message + "]').classList.contains('error');", true))
        << c.mode;
    // `inside` wants the message's whole box between the top and the bottom of the window.
    // `focused` wants some element other than the body to hold the focus, with its top edge not
    // above the window; its lower edge is not looked at. Both are read in one script, so they
    // describe the same scroll position.
    const Json shown = js(R"JS(
      const line = document.querySelector(`[data-${arguments[0]}]`);
      const box = line.getBoundingClientRect();
      return { text: line.textContent, inside: box.top >= 0 && box.bottom <= innerHeight, focused: document.activeElement !== document.body &&
               document.activeElement.getBoundingClientRect().top >= 0 };
    )JS",
                          Json::array({c.message}));
    // The dump shows the message's text next to the two flags, which tells at once whether the
    // wrong refusal came or the right one was out of sight.
    EXPECT_EQ(shown["inside"], true) << c.mode << " at " << c.size.width << " px: " << shown.dump();
    EXPECT_EQ(shown["focused"], true) << c.mode << ": the field named stays in sight too";
    // Closes the form by its own cancel button, found inside that form because each form may have
    // one.
    click("[data-" + c.form + "] [data-cancel-startup-form]");
  }
}

// A submit made before the wallet list has come keeps its refusal when the list comes: the
// mode's click (which asks for the list) and the submit run in one script, so the list's
// answer comes after the refusal however fast the folder is read; a wallet in the folder
// shows when it has come.
TEST_F(LayoutRulesTest, ARefusalMadeBeforeTheWalletListComesOutlastsTheList) {
  // The folder for the test network below the test's home. It may not exist yet, so it is created
  // with its parents; an existing one is no error.
  const fs::path folder = home_ / "gui-wallets" / "testnet";
  fs::create_directories(folder);
  // The stream is a temporary and is closed at the end of the statement, so the file is on disk
  // before the page asks for the list.
  std::ofstream(folder / "Late.wallet") << "";
  // The phone layout is the narrowest of the three, where the card is tallest and a message is
  // most easily pushed out of sight when the list is filled in.
  resize(640, 760);
  // Compared twice, before and after the list has come, so it is written down once.
  const std::string refusal = "Choose a saved wallet or browse for a wallet file.";
  // requestSubmit is used because it raises the submit event that the page's handler listens to,
  // which form.submit() would skip. The text is read in the same turn, before the page can process
  // any answer.
  const Json refused = js(R"JS(
    document.querySelector("[data-start-mode='load']").click();
    document.querySelector("[data-load-wallet-form]").requestSubmit();
    return document.querySelector("[data-load-message]").textContent;
  )JS");
  // Fatal, because the rest of the test is about this refusal staying. Without it, the later
  // comparison would say nothing about the list.
  ASSERT_EQ(refused, Json(refusal)) << "the refusal comes before the list";
  // The options must be exactly this one entry, which also proves that the list has replaced
  // whatever the select held before. On failure the message and the select's markup are printed,
  // to tell a list that never came from one with other entries.
  ASSERT_TRUE(wait("return [...document.querySelectorAll('[data-wallet-list] option')].map((o) => o.textContent);", Json::array({"Late.wallet"})))
      << js("return [document.querySelector('[data-load-message]').textContent, document.querySelector('[data-wallet-list]').innerHTML];").dump();
  // Three things have to survive the list: the wording, the error class that colours it, and its
  // place in the window, which could shift when the select is filled. The box is measured anew,
  // since the earlier script looked at the text alone.
  const Json shown = js(R"JS(
    const line = document.querySelector("[data-load-message]");
    const box = line.getBoundingClientRect();
    return [line.textContent, line.classList.contains("error"), box.top >= 0 && box.bottom <= innerHeight];
  )JS");
  EXPECT_EQ(shown, Json::array({refusal, true, true}));
  // Both the kept refusal and the load button must be reachable from one scroll position in each
  // layout.
  pictures("start_refusal_late_list", "[data-load-message]", {"[data-load-message]", "[data-load-wallet-submit]"});
}

// The node dialog names the node it asks, and its lines keep their values whole.
TEST_F(LayoutRulesTest, TheNodeDialogKeepsItsTimeOnOneLine) {
  // The top bar and the node dialog belong to the page with an open wallet, so one is created
  // before the dialog is used.
  create_wallet();
  // Goes down to 360 px, which is not among the sizes of the table. The dialog is at most the
  // window's width less 32 px, so there it has 328 px instead of its full 360 and a long value is
  // most likely to wrap.
  for (const Size size : {Size{1280, 800}, Size{980, 760}, Size{640, 760}, Size{360, 700}}) {
    resize(size.width, size.height);
    js("toggleNodeModal(true);");
    // Waits for the node's figures at each size. The "--" that stands in the lines before an
    // answer fits on one line anywhere and would let the test pass without having measured a real
    // value.
    ASSERT_TRUE(wait("return document.querySelector('[data-node-info-height]').textContent;", "123456"))
        << js("return [...document.querySelectorAll('[data-node-modal] b')].map((b) => b.textContent);").dump();
    // Counts lines by the different heights at which the text's rectangles start, rounded to whole
    // px and without those of zero width. Label and value are added up: 1 + 1 = 2 when neither
    // wraps, while a time broken after the date would give 1 + 2 = 3.
    const Json lines = js(R"JS(
      const lines = {};
      for (const row of document.querySelectorAll('[data-node-modal] .status-list > div')) {
        const count = (element) => { const r = document.createRange(); r.selectNodeContents(element);
          return new Set([...r.getClientRects()].filter((b) => b.width > 0).map((b) => Math.round(b.top))).size; };
        lines[row.children[0].textContent] = count(row.children[0]) + count(row.children[1]);
      }
      return lines;
    )JS");
    // The names are compared along with the counts, so a line that is added, dropped or renamed in
    // the dialog fails here as well and has to be entered with its 2.
    EXPECT_EQ(nlohmann::json::parse(lines.dump()), nlohmann::json({{"Broadcast Node", 2}, {"Node Height", 2}, {"Node Time", 2},
                                                                    {"Last Checked", 2}, {"Largest Mempool Fee", 2}}))
        << size.width << " px: each label and value on one line";
    // Closed after each size, so that the next pass opens the dialog afresh at the new width.
    js("toggleNodeModal(false);");
  }
  // Opened once more for the pictures, and kept open while pictures() changes the size.
  js("toggleNodeModal(true);");
  pictures("node_dialog", "", {"[data-node-info-last-checked]", "[data-node-close]"});
}

// Beside the normal node, one that answers its lookups with an error and one that never
// answers them, in the top bar's list.
class NodeDialogTest : public LayoutRulesTest {
 protected:
  // Adds the two nodes to the page's settings file, so this has to happen before the page reads
  // it. The line of the first node serves as the pattern: it is copied twice, with another number
  // and another address, which spares the test from knowing how such a line is built.
  void before_start() override {
    LayoutRulesTest::before_start();
    // The page shows this text unchanged in the "last checked" line, and the test below compares
    // it word for word.
    erring_.set_reply_text(static_cast<std::uint8_t>(kRequestNetworkInfo), "error: node is still syncing");
    // This node takes the request and then sends nothing, not even the start of a reply. A lookup
    // to it ends only through the caller's own time limit.
    silent_.set_reply_scenario(static_cast<std::uint8_t>(kRequestNetworkInfo), testing::ReplyScenario::stall_before_header);
    // The whole file is read, changed in memory and written back, so the other settings stay as
    // they are.
    std::string text = read_text(settings_);
    const std::string first = "PIGGYBACK_1";
    // The end of the line is the first newline after the key. The file must hold the key, and its
    // line must end in a newline, as the copies are inserted at that place.
    const std::size_t line_end = text.find('\n', text.find(first));
    // The line without its newline, from the key on. Whatever stands before the key on that line
    // would not be copied.
    const std::string line = text.substr(text.find(first), line_end - text.find(first));
    std::string added;
    // The nodes are listed by pointer, so the loop reads the addresses of the running nodes
    // themselves and copies neither.
    for (const auto& [number, node] : {std::pair{"2", &erring_}, std::pair{"3", &silent_}}) {
      added += "\n" + replace_all(replace_all(line, first, std::string("PIGGYBACK_") + number), node_.address(), node->address());
    }
    // Inserting at the line's end keeps the three entries together, in the order of their numbers.
    text.insert(line_end, added);
    // Opening the file for writing empties it first, and the temporary stream is closed at the end
    // of the statement, so the new text is complete when the page starts.
    std::ofstream(settings_) << text;
  }
  // Chooses by address, which is what the settings above gave each node and what the dialog shows
  // as its name.
  void choose_node(const testing::FakeNode& node) { fill({{"broadcast-node", node.address()}}); }
  // The five texts in the order node, height, time, last checked, largest fee, so index 0 is the
  // node's name. They are read in one script: separate reads could mix the lines from before an
  // answer with those from after it.
  Json dialog() {
    return js("return ['node', 'height', 'time', 'last-checked', 'largest-fee'].map((name) => "
              "document.querySelector(`[data-node-info-${name}]`).textContent);");
  }

  // A member of the fixture, so that it exists with an address when before_start writes the
  // settings and stays up for the whole test.
  testing::FakeNode erring_;
  // Its unanswered lookups keep the page's request queue busy, so the test chooses it last among
  // the special nodes.
  testing::FakeNode silent_;
};

// The dialog names the node chosen in the top bar from the moment it asks it, also while that
// node never answers or answers an error, and never shows another node's figures under it.
TEST_F(NodeDialogTest, TheDialogNamesTheNodeItAsks) {
  // The normal node is asked first and its figures are waited for. Only with real figures on
  // display can the later checks show that they are taken away when another node is chosen.
  create_wallet();
  js("toggleNodeModal(true);");
  ASSERT_TRUE(wait("return document.querySelector('[data-node-info-height]').textContent;", "123456"));
  // Needs no wait of its own: the figures have arrived, and the name must have been there before
  // them.
  EXPECT_EQ(dialog()[0], node_.address());
  js("toggleNodeModal(false);");

  // Chosen with the dialog closed, then opened: the erring node is named at once, and still
  // once its lookup has failed (three attempts over 4.5 s).
  choose_node(erring_);
  // Opened after the choice. The opposite order, a choice while the dialog is open, is tried with
  // the silent node further down.
  js("toggleNodeModal(true);");
  // Read straight after opening, without waiting, because the point is what the user sees at once:
  // the new name, and "--" in place of the 123456 that the first node left.
  EXPECT_EQ(dialog(), Json::array({erring_.address(), "--", "--", "--", "--"}));
  // The error appears only after the last attempt has failed, so the limit is set far above the
  // 4.5 s the attempts take. The current lines are printed if it never shows.
  ASSERT_TRUE(wait("return document.querySelector('[data-node-info-last-checked]').textContent;", "error: node is still syncing", 60s))
      << dialog().dump();
  // The whole dialog is compared again: the failure may fill the "last checked" line but must
  // leave the name alone and bring no figures.
  EXPECT_EQ(dialog(), Json::array({erring_.address(), "--", "--", "error: node is still syncing", "--"}));
  // pictures() leaves the dialog open, and the next step depends on that.
  pictures("node_dialog_erring", "", {"[data-node-info-last-checked]"});

  // Chosen with the dialog open: the silent node is named while its answer is awaited.
  choose_node(silent_);
  // Again without a wait. The name changes with the choice itself, and the error text of the node
  // before is gone as well.
  EXPECT_EQ(dialog(), Json::array({silent_.address(), "--", "--", "--", "--"}));
  // Closed while the silent node's lookup is still outstanding, so that going back to the normal
  // node is tried with a request under way.
  js("toggleNodeModal(false);");
  choose_node(node_);
  js("toggleNodeModal(true);");
  // Only the name is checked at this point. It must not wait for the queue, while the figures may.
  EXPECT_EQ(dialog()[0], node_.address());
  // The figures come with a later refresh: the silent node's lookups hold the one request queue
  // until their 10 s reply limits end.
  EXPECT_TRUE(wait("return document.querySelector('[data-node-info-height]').textContent;", "123456", 120s));
}

// The six tiles' values stand level across each row, each label whole and 4 px above its
// value inside the 72 px tile, at every width the view is shown, down to the narrowest window.
TEST_F(LayoutRulesTest, TheMarketingTilesValuesStandOnOneRow) {
  // The marketing view is reached with a wallet open. It needs no data of its own here, as the
  // test is about where the tiles' texts stand.
  create_wallet();
  // Set once, since a change of the window's size does not leave the view.
  js("setActiveView('marketing');");
  // The pairs 981 and 980, 641 and 640 lie on either side of a change of layout, and 1241 just
  // above the one at 1240, so each layout is tried where its tiles have the least or the most
  // room. By the table above, the grid has six columns at 1280, three at 1240 and 1180, and two
  // from 980 down.
  for (const Size size : {Size{1280, 800}, Size{1241, 800}, Size{1180, 760}, Size{981, 760}, Size{980, 760}, Size{641, 760},
                          Size{640, 760}, Size{360, 700}}) {
    resize(size.width, size.height);
    // Tiles are grouped by their rounded top edge, so the test follows the grid however many
    // columns it has: with three columns the six tiles make two groups. The first tile of a group
    // sets how far down its value stands, and the others are compared with it. A label that wraps
    // pushes its value down and is caught this way. The padding is checked with half a px of
    // tolerance, and a label wider inside than its box counts as cut.
    const Json tiles = js(R"JS(
      const tiles = [...document.querySelectorAll('.marketing-summary-grid > div')];
      const rows = new Map();
      const problems = [];
      for (const tile of tiles) {
        const [label, value] = tile.children;
        const box = tile.getBoundingClientRect();
        const row = Math.round(box.top);
        const offset = Math.round(value.getBoundingClientRect().top - box.top);
        if (!rows.has(row)) rows.set(row, offset);
        else if (rows.get(row) !== offset) problems.push(`${label.textContent}: value ${offset} px down, not ${rows.get(row)}`);
        const gap = Math.round(value.getBoundingClientRect().top - label.getBoundingClientRect().bottom);
        if (gap !== 4) problems.push(`${label.textContent}: ${gap} px above its value`);
        if (label.getBoundingClientRect().top < box.top + 10 - 0.5 || value.getBoundingClientRect().bottom > box.bottom - 10 + 0.5) {
          problems.push(`${label.textContent}: out of its tile's padding`);
        }
        if (label.scrollWidth > label.clientWidth) problems.push(`${label.textContent}: label cut`);
      }
      return problems;
    )JS");
    // The problems of a width are collected and compared with an empty list, so a failure names
    // each tile concerned with its distance in px, and the remaining widths are still tried.
    EXPECT_EQ(tiles, Json::array()) << size.width << " px";
  }
  // The loop ends at 360 px. The window is put back to the wide layout at the end.
  resize(1280, 800);
}

}  // namespace
}  // namespace qv
