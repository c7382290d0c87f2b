#include "XSettings.h"

namespace platform::x11 {
namespace {

// The property's layout: a byte order, three unused bytes, the serial and the number of
// settings (each a 32-bit number), then the settings. Each setting: its type (1 byte), an unused
// byte, its name's length (16 bits), the name padded to 4 bytes, the serial it last changed at
// (32 bits), then its value: an integer (32 bits), a string (its length in 32 bits, its bytes
// padded to 4) or a colour (four 16-bit channels).
enum Type : std::uint8_t { kInteger = 0, kString = 1, kColour = 2 };

// Reads the property front to back; every read is checked against what is left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool BigEndian() {
    if (bytes_.empty() || bytes_[0] > 1) return false;
    big_endian_ = bytes_[0] == 1;  // MSBFirst
    return Skip(4);
  }
  std::optional<std::uint8_t> Byte() {
    if (!Has(1)) return std::nullopt;
    return bytes_[at_++];
  }
  std::optional<std::uint16_t> Card16() {
    if (!Has(2)) return std::nullopt;
    const std::uint16_t a = bytes_[at_], b = bytes_[at_ + 1];
    at_ += 2;
    return static_cast<std::uint16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
  }
  std::optional<std::uint32_t> Card32() {
    if (!Has(4)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t byte = bytes_[at_ + (big_endian_ ? i : 3 - i)];
      value = (value << 8) | byte;
    }
    at_ += 4;
    return value;
  }
  // `length` bytes, then the padding to a multiple of 4.
  std::optional<std::string_view> Text(std::size_t length) {
    const std::size_t padded = length + (4 - length % 4) % 4;
    if (length > Left() || padded > Left()) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += padded;
    return text;
  }
  bool Skip(std::size_t count) {
    if (!Has(count)) return false;
    at_ += count;
    return true;
  }
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  bool Has(std::size_t count) const { return count <= Left(); }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool big_endian_ = false;
};

// The smallest a setting can be: its header, a name of no bytes, its serial, a value of 4 bytes.
constexpr std::size_t kLeastSetting = 4 + 4 + 4;

}  // namespace

std::optional<std::string> XSettings::String(std::span<const std::uint8_t> property, std::string_view name) {
  Reader reader(property);
  if (!reader.BigEndian() || !reader.Skip(4)) return std::nullopt;  // the order, then the serial
  const std::optional<std::uint32_t> count = reader.Card32();
  // A count the bytes cannot hold is a lie: the settings are not read at all.
  if (!count || *count > reader.Left() / kLeastSetting) return std::nullopt;
  std::optional<std::string> found;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint8_t> type = reader.Byte();
    if (!type || !reader.Skip(1)) return std::nullopt;
    const std::optional<std::uint16_t> name_length = reader.Card16();
    if (!name_length) return std::nullopt;
    const std::optional<std::string_view> setting = reader.Text(*name_length);
    if (!setting || !reader.Skip(4)) return std::nullopt;  // the name, then its serial
    switch (*type) {
      case kInteger:
        if (!reader.Skip(4)) return std::nullopt;
        break;
      case kColour:
        if (!reader.Skip(8)) return std::nullopt;
        break;
      case kString: {
        const std::optional<std::uint32_t> length = reader.Card32();
        if (!length) return std::nullopt;
        const std::optional<std::string_view> value = reader.Text(*length);
        if (!value) return std::nullopt;
        if (*setting == name && !found) found = std::string(*value);
        break;
      }
      default:
        return std::nullopt;  // a type no manager writes: the rest cannot be read
    }
  }
  return found;
}

}  // namespace platform::x11
