// Start page: shows the application status that the back end reports through the bridge.
(function () {
  const nameElement = document.querySelector('[data-app-name]');
  const networkElement = document.querySelector('[data-app-network]');
  const bridgeElement = document.querySelector('[data-bridge-status]');

  function setBridgeStatus(message, type) {
    bridgeElement.textContent = message;
    bridgeElement.classList.toggle('error', type === 'error');
    bridgeElement.classList.toggle('success', type === 'success');
  }

  const bridge = window.__QV__ && window.__QV__.core;
  if (!bridge || typeof bridge.invoke !== 'function') {
    setBridgeStatus('Desktop bridge unavailable', 'error');
    return;
  }
  bridge.invoke('get_app_status').then((status) => {
    nameElement.textContent = status.app_name;
    networkElement.textContent = status.network;
    setBridgeStatus('Bridge ' + status.bridge, 'success');
  }, (error) => {
    console.error(error);
    setBridgeStatus(String(error), 'error');
  });
})();
