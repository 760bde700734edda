// What a picture's bytes are, read from their beginning, never from a media type someone
// named: the raster formats the NFT cache hands to the page (PNG, JPEG, GIF, WebP, AVIF, BMP).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv {

// The media type ("image/png", "image/jpeg", "image/gif", "image/webp", "image/avif",
// "image/bmp") whose signature `bytes` begin with, or none. PNG: its eight-byte signature;
// JPEG: a start-of-image marker followed by another marker; GIF: "GIF87a" or "GIF89a"; WebP:
// a RIFF header of form "WEBP"; AVIF: a leading "ftyp" box whose brands (major or
// compatible) include "avif" or "avis"; BMP: "BM" and a known DIB header size. Reads at most
// the first box of an AVIF file and a fixed prefix otherwise: linear in the input at worst.
std::optional<std::string_view> picture_format_of(std::span<const std::uint8_t> bytes);

}  // namespace qv
