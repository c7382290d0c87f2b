#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A D-Bus message as the status watch needs them: method calls with string arguments to write,
// and any message to read, with its header fields and a reader of its body. The wire format is
// D-Bus's own; both byte orders are read.
class BusMessage {
 public:
  enum Type : std::uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };

  // A method call, serial `serial`, with string arguments; `auto_start` false asks the bus not
  // to start a service to answer it.
  static std::string MethodCall(std::uint32_t serial, std::string_view destination, std::string_view path,
                                std::string_view interface, std::string_view member,
                                const std::vector<std::string>& arguments, bool auto_start);
  // How many bytes the message at the start of `bytes` takes, once its fixed header is there
  // (16 bytes); nothing while fewer have come.
  static std::optional<std::size_t> Size(std::string_view bytes);
  // Reads one whole message (Size bytes); nothing when it is not a message.
  static std::optional<BusMessage> Read(std::string_view bytes);

  Type type() const { return type_; }
  std::uint32_t reply_serial() const { return reply_serial_; }
  const std::string& interface() const { return interface_; }
  const std::string& member() const { return member_; }
  const std::string& signature() const { return signature_; }

  // The body, read in order.
  class Body {
   public:
    Body(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}
    std::optional<std::string> String();
    // A dictionary of properties (a{sv}): the names of those that are true booleans. Values of
    // other basic types are skipped; nothing when it holds a type it cannot skip.
    std::optional<std::vector<std::string>> TrueBooleans();

   private:
    friend class BusMessage;
    bool Align(std::size_t to);
    std::optional<std::uint32_t> Uint32();
    bool SkipBasic(char type);
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool swapped_;
  };
  Body body() const { return Body(body_, swapped_); }

 private:
  Type type_ = kMethodCall;
  bool swapped_ = false;
  std::uint32_t reply_serial_ = 0;
  std::string interface_, member_, signature_;
  std::string body_;
};

}  // namespace platform
