/*
 * Turns D-Bus method calls into bytes and takes received messages apart. A call is put together
 * from two buffers, arguments and header fields, because the header states the length of both. On
 * the way in, Size says where a message ends and Read wants exactly that many bytes. Body is a
 * cursor over a view, used by Read for the header fields and by callers for the arguments; its
 * offsets count from the view's start, so the view has to begin at a multiple of 8 in the message.
 */
#include "BusMessage.h"

#include <bit>
#include <cstring>

namespace platform {
namespace {

constexpr char kLittleEndian = 'l';
constexpr char kBigEndian = 'B';
constexpr char kOwnOrder = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
constexpr std::size_t kFixedHeader = 16;
constexpr std::uint8_t kNoAutoStart = 0x2;
enum Field : std::uint8_t { kPath = 1, kInterface = 2, kMember = 3, kReplySerial = 5, kDestination = 6, kSignature = 8 };

// Bytes to add so that `at` becomes a multiple of `to`: 13 to 8 gives 3, and the outer modulo
// turns 16 to 8 into 0 instead of 8.
std::size_t Padding(std::size_t at, std::size_t to) { return (to - at % to) % to; }

// Writes values in this machine's byte order, aligned as the wire format wants.
class Writer {
 public:
  void Align(std::size_t to) { bytes.append(Padding(bytes.size(), to), '\0'); }
  void Byte(std::uint8_t value) { bytes.push_back(static_cast<char>(value)); }
  void Uint32(std::uint32_t value) {
    Align(4);
    char raw[4];
    std::memcpy(raw, &value, 4);
    bytes.append(raw, 4);
  }
  void String(std::string_view text) {  // also an object path
    Uint32(static_cast<std::uint32_t>(text.size()));
    bytes.append(text);
    Byte(0);
  }
  void Signature(std::string_view text) {
    Byte(static_cast<std::uint8_t>(text.size()));
    bytes.append(text);
    Byte(0);
  }
  // A header field: a struct of its code and a variant of one type.
  void Field(std::uint8_t code, char type, std::string_view value) {
    Align(8);
    Byte(code);
    Signature(std::string_view(&type, 1));
    if (type == 'g') {
      Signature(value);
    } else {
      String(value);
    }
  }
  std::string bytes;
};

std::uint32_t Swap(std::uint32_t value) { return __builtin_bswap32(value); }

std::uint32_t Uint32At(std::string_view bytes, std::size_t at, bool swapped) {
  std::uint32_t value = 0;
  // Copied, since the offset need not be aligned in memory; the caller has checked that four bytes
  // are there.
  std::memcpy(&value, bytes.data() + at, 4);
  return swapped ? Swap(value) : value;
}

}  // namespace

std::string BusMessage::MethodCall(std::uint32_t serial, std::string_view destination, std::string_view path,
                                   std::string_view interface, std::string_view member,
                                   const std::vector<std::string>& arguments, bool auto_start) {
  // The arguments are aligned from 0 in a buffer of their own, which holds in the message too
  // because the header is padded to 8.
  Writer body;
  for (const std::string& argument : arguments) body.String(argument);
  Writer message;
  message.Byte(static_cast<std::uint8_t>(kOwnOrder));
  message.Byte(kMethodCall);
  message.Byte(auto_start ? 0 : kNoAutoStart);
  message.Byte(1);  // the protocol's version
  message.Uint32(static_cast<std::uint32_t>(body.bytes.size()));
  message.Uint32(serial);
  Writer fields;
  fields.bytes.assign(kFixedHeader, '\0');  // so that alignment counts from the message's start
  fields.Field(kPath, 'o', path);
  fields.Field(kInterface, 's', interface);
  fields.Field(kMember, 's', member);
  fields.Field(kDestination, 's', destination);
  // One 's' for each argument, so three give "sss"; a call without arguments has no signature
  // field.
  if (!arguments.empty()) fields.Field(kSignature, 'g', std::string(arguments.size(), 's'));
  // Counts neither the 16 placeholder bytes nor the padding added below, which Size and Read work
  // out again.
  message.Uint32(static_cast<std::uint32_t>(fields.bytes.size() - kFixedHeader));
  message.bytes.append(fields.bytes, kFixedHeader);
  message.Align(8);
  return message.bytes + body.bytes;
}

std::optional<std::size_t> BusMessage::Size(std::string_view bytes) {
  if (bytes.size() < kFixedHeader) return std::nullopt;
  const bool swapped = bytes[0] != kOwnOrder;
  const std::size_t fields = Uint32At(bytes, 12, swapped);
  // With 61 bytes of fields the header ends at 77 and is padded to 80; a body of 20 makes the
  // message 100 bytes.
  const std::size_t header = kFixedHeader + fields + Padding(kFixedHeader + fields, 8);
  return header + Uint32At(bytes, 4, swapped);
}

std::optional<BusMessage> BusMessage::Read(std::string_view bytes) {
  if (bytes.size() < kFixedHeader || (bytes[0] != kLittleEndian && bytes[0] != kBigEndian)) return std::nullopt;
  BusMessage message;
  message.swapped_ = bytes[0] != kOwnOrder;
  message.type_ = static_cast<Type>(bytes[1]);
  const std::size_t body_size = Uint32At(bytes, 4, message.swapped_);
  const std::size_t fields_end = kFixedHeader + Uint32At(bytes, 12, message.swapped_);
  const std::size_t body_at = fields_end + Padding(fields_end, 8);
  // Besides refusing a wrong length, this keeps fields_end and body_at inside `bytes`, which the
  // indexing and substr below rely on.
  if (body_at + body_size != bytes.size()) return std::nullopt;
  // The header fields: structs of a code and a variant, each at a multiple of 8.
  Body fields(bytes.substr(0, fields_end), message.swapped_);
  fields.at_ = kFixedHeader;
  // After the last field, Align may step over fields_end into the padding and return false, which
  // is the normal end: fields ending at 77 move at_ to 80. The four bytes are the code, the
  // signature's length, the type and a zero.
  while (fields.Align(8) && fields.at_ + 4 <= fields_end) {
    const auto code = static_cast<std::uint8_t>(bytes[fields.at_]);
    const std::size_t length = static_cast<std::uint8_t>(bytes[fields.at_ + 1]);
    if (length != 1 || fields.at_ + 4 > fields_end) return std::nullopt;
    const char type = bytes[fields.at_ + 2];
    fields.at_ += 4;
    if (code == kReplySerial && type == 'u') {
      const auto serial = fields.Uint32();
      if (!serial) return std::nullopt;
      message.reply_serial_ = *serial;
    } else if ((code == kInterface || code == kMember) && type == 's') {
      auto text = fields.String();
      if (!text) return std::nullopt;
      (code == kInterface ? message.interface_ : message.member_) = std::move(*text);
    } else if (code == kSignature && type == 'g') {
      if (fields.at_ >= fields_end) return std::nullopt;
      const std::size_t size = static_cast<std::uint8_t>(bytes[fields.at_]);
      // The zero after the text must lie within the fields too, hence the >= here and the step of
      // size + 2.
      if (fields.at_ + 1 + size >= fields_end) return std::nullopt;
      message.signature_.assign(bytes.substr(fields.at_ + 1, size));
      fields.at_ += size + 2;
    } else if (!fields.SkipBasic(type)) {
      // A field that is not kept is skipped by its type; one that SkipBasic cannot measure makes
      // the whole message unreadable, as the next field cannot be found.
      return std::nullopt;
    }
  }
  message.body_.assign(bytes.substr(body_at));
  return message;
}

bool BusMessage::Body::Align(std::size_t to) {
  at_ += Padding(at_, to);
  return at_ <= bytes_.size();
}

std::optional<std::uint32_t> BusMessage::Body::Uint32() {
  if (!Align(4) || at_ + 4 > bytes_.size()) return std::nullopt;
  const std::uint32_t value = Uint32At(bytes_, at_, swapped_);
  at_ += 4;
  return value;
}

std::optional<std::string> BusMessage::Body::String() {
  const auto size = Uint32();
  if (!size || at_ + *size + 1 > bytes_.size()) return std::nullopt;
  std::string text(bytes_.substr(at_, *size));
  at_ += *size + 1;
  return text;
}

bool BusMessage::Body::SkipBasic(char type) {
  std::size_t size = 0;
  switch (type) {
    case 'y': size = 1; break;
    case 'n': case 'q': size = 2; break;
    case 'b': case 'i': case 'u': case 'h': size = 4; break;
    case 'x': case 't': case 'd': size = 8; break;
    case 's': case 'o': return String().has_value();
    case 'g': {
      if (at_ >= bytes_.size()) return false;
      at_ += static_cast<std::uint8_t>(bytes_[at_]) + 2;
      return at_ <= bytes_.size();
    }
    default: return false;
  }
  // For these types the size is also the alignment.
  if (!Align(size) || at_ + size > bytes_.size()) return false;
  at_ += size;
  return true;
}

std::optional<std::vector<std::string>> BusMessage::Body::TrueBooleans() {
  const auto length = Uint32();
  // The padding before the first entry is not part of the array's length, so `end` is counted
  // after it: a length of 40 read at 0 puts the entries at 8 and the end at 48.
  if (!length || !Align(8) || at_ + *length > bytes_.size()) return std::nullopt;
  const std::size_t end = at_ + *length;
  std::vector<std::string> on;
  while (at_ < end) {
    if (!Align(8)) return std::nullopt;
    auto name = String();
    if (!name || at_ >= bytes_.size()) return std::nullopt;
    const std::size_t type_length = static_cast<std::uint8_t>(bytes_[at_]);
    if (type_length != 1 || at_ + 3 > bytes_.size()) return std::nullopt;  // only basic types here
    const char type = bytes_[at_ + 1];
    at_ += 3;
    if (type == 'b') {
      const auto value = Uint32();
      if (!value) return std::nullopt;
      if (*value != 0) on.push_back(std::move(*name));
    } else if (!SkipBasic(type)) {
      return std::nullopt;
    }
  }
  return on;
}

}  // namespace platform
