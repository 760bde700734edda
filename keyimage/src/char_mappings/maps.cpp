#include "char_mappings/maps.hpp"

#include <cmath>

namespace qv::char_mappings::maps::mappings {
namespace {

constexpr std::uint32_t pack(Rgb colour) {
  return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

// Symbol index of every byte, -1 for bytes outside the alphabet.
constexpr std::array<std::int8_t, 256> make_symbol_index() {
  std::array<std::int8_t, 256> index{};
  for (auto& entry : index) entry = -1;
  for (std::size_t i = 0; i < kSymbolCount; ++i) index[static_cast<unsigned char>(kSymbols[i])] = static_cast<std::int8_t>(i);
  return index;
}

constexpr std::array<std::int8_t, 256> kSymbolIndex = make_symbol_index();

std::uint8_t round_channel(float value) {
  value = std::round(value);  // half away from zero
  if (value < 0.0f) return 0;
  if (value > 255.0f) return 255;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

const std::array<Rgb, kSymbolCount> kBaseColours = {{
    {217, 33, 33},  // A
    {87, 217, 125},  // B
    {181, 130, 217},  // C
    {166, 148, 25},  // D
    {66, 149, 166},  // E
    {166, 99, 135},  // F
    {42, 115, 17},  // G
    {49, 46, 115},  // H
    {115, 84, 69},  // I
    {33, 217, 148},  // J
    {206, 87, 217},  // K
    {199, 217, 130},  // L
    {25, 95, 166},  // M
    {166, 66, 87},  // N
    {99, 166, 105},  // O
    {54, 17, 115},  // P
    {115, 92, 46},  // Q
    {69, 115, 113},  // R
    {217, 33, 170},  // S
    {146, 217, 87},  // T
    {130, 144, 217},  // U
    {166, 43, 25},  // V
    {66, 166, 108},  // W
    {147, 99, 166},  // X
    {114, 115, 17},  // Y
    {46, 94, 115},  // Z
    {115, 69, 88},  // a
    {55, 217, 33},  // b
    {109, 87, 217},  // c
    {217, 170, 130},  // d
    {25, 166, 131},  // e
    {166, 66, 161},  // f
    {143, 166, 99},  // g
    {17, 53, 115},  // h
    {115, 46, 51},  // i
    {69, 115, 79},  // j
    {126, 33, 217},  // k
    {217, 190, 87},  // l
    {130, 209, 217},  // m
    {166, 25, 112},  // n
    {99, 166, 66},  // o
    {99, 102, 166},  // p
    {115, 42, 17},  // q
    {46, 115, 84},  // r
    {107, 69, 115},  // s
    {193, 217, 33},  // t
    {87, 162, 217},  // u
    {217, 130, 155},  // v
    {25, 166, 26},  // w
    {96, 66, 166},  // x
    {166, 139, 99},  // y
    {17, 115, 103},  // z
    {115, 46, 103},  // 0
    {93, 115, 69},  // 1
    {33, 77, 217},  // 2
    {217, 93, 87},  // 3
    {130, 217, 160},  // 4
    {114, 25, 166},  // 5
    {166, 158, 66},  // 6
    {99, 151, 166},  // 7
    {115, 17, 65},  // 8
    {60, 115, 46},  // 9
    {73, 69, 115},  // +
    {217, 103, 33},  // /
    {87, 217, 175},  // =
}};

const std::array<Rgb, kSymbolCount> kSymbolColours = {{
    {247, 0, 0},  // A
    {56, 235, 108},  // B
    {178, 108, 228},  // C
    {172, 147, 0},  // D
    {31, 145, 169},  // E
    {167, 75, 124},  // F
    {13, 114, 0},  // G
    {20, 16, 111},  // H
    {107, 64, 43},  // I
    {0, 238, 143},  // J
    {214, 50, 229},  // K
    {202, 226, 106},  // L
    {0, 78, 176},  // M
    {173, 35, 64},  // N
    {77, 170, 85},  // O
    {29, 0, 113},  // P
    {108, 76, 13},  // Q
    {41, 105, 102},  // R
    {236, 0, 171},  // S
    {136, 234, 54},  // T
    {111, 130, 231},  // U
    {180, 10, 0},  // V
    {34, 172, 92},  // W
    {140, 74, 166},  // X
    {107, 109, 0},  // Y
    {13, 79, 108},  // Z
    {107, 43, 69},  // a
    {21, 245, 0},  // b
    {88, 57, 237},  // c
    {229, 164, 109},  // d
    {0, 173, 125},  // e
    {168, 30, 161},  // f
    {135, 167, 74},  // g
    {0, 28, 113},  // h
    {111, 16, 23},  // i
    {44, 107, 58},  // j
    {114, 0, 239},  // k
    {230, 193, 51},  // l
    {106, 215, 226},  // m
    {175, 0, 100},  // n
    {80, 173, 35},  // o
    {77, 81, 170},  // p
    {114, 13, 0},  // q
    {13, 109, 66},  // r
    {94, 42, 105},  // s
    {201, 234, 0},  // t
    {53, 157, 233},  // u
    {230, 110, 144},  // v
    {0, 181, 0},  // w
    {76, 35, 173},  // x
    {167, 130, 74},  // y
    {0, 109, 93},  // z
    {107, 12, 91},  // 0
    {76, 106, 43},  // 1
    {0, 50, 243},  // 2
    {238, 67, 58},  // 3
    {109, 229, 151},  // 4
    {103, 0, 174},  // 5
    {168, 157, 30},  // 6
    {74, 145, 166},  // 7
    {112, 0, 43},  // 8
    {35, 111, 15},  // 9
    {50, 44, 108},  // +
    {241, 84, 0},  // /
    {52, 232, 174},  // =
}};

Rgb adjust_colour(Rgb base) {
  const float red = base.red;
  const float green = base.green;
  const float blue = base.blue;
  const float mean = (red + green + blue) / 3.0f;
  auto channel = [mean](float value) {
    const float saturated = (value - mean) * kSaturation + mean;
    return round_channel((saturated - 128.0f) * kContrast + 128.0f - kDarken);
  };
  return Rgb{channel(red), channel(green), channel(blue)};
}

std::optional<Rgb> get_color(char symbol) {
  const int index = kSymbolIndex[static_cast<unsigned char>(symbol)];
  if (index < 0) return std::nullopt;
  return kSymbolColours[static_cast<std::size_t>(index)];
}

namespace {

// The symbol of each painted colour, found by hashing the packed colour (a key image asks
// 3,850 times per reading). Empty slots hold the symbol 0.
struct ColourIndex {
  static constexpr std::size_t kSlots = 256;
  std::array<std::uint32_t, kSlots> colour{};
  std::array<char, kSlots> symbol{};

  static std::size_t slot_of(std::uint32_t packed) { return (packed * 0x9E3779B1u) >> 24; }

  ColourIndex() {
    for (std::size_t i = 0; i < kSymbolCount; ++i) {
      const std::uint32_t packed = pack(kSymbolColours[i]);
      std::size_t slot = slot_of(packed);
      while (symbol[slot] != 0) slot = (slot + 1) % kSlots;
      colour[slot] = packed;
      symbol[slot] = kSymbols[i];
    }
  }

  std::optional<char> find(std::uint32_t packed) const {
    for (std::size_t slot = slot_of(packed);; slot = (slot + 1) % kSlots) {
      if (symbol[slot] == 0) return std::nullopt;
      if (colour[slot] == packed) return symbol[slot];
    }
  }
};

}  // namespace

std::optional<char> numbers_to_letter(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  static const ColourIndex index;
  return index.find(pack(Rgb{red, green, blue}));
}

}  // namespace qv::char_mappings::maps::mappings
