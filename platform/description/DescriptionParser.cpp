/*
 * Turns the text of a window description into a tree of objects in a single pass, line by line.
 * ParseDescription strips the comment, uses the indentation to find the enclosing object, then
 * hands the rest of the line to a LineReader, which moves a position through it and yields names
 * and values. A stack of open objects links the lines: a "Name: Class" line pushes onto it, and a
 * property goes to its innermost entry. The first error throws, so a caller gets a whole tree or
 * none.
 */
#include "DescriptionParser.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "platform/EDescriptionError.h"

namespace platform {
namespace {

constexpr int kIndentStep = 2;

// The cast keeps a byte above 127 from reaching std::isalpha as a negative number, for which its
// behaviour is undefined.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A cursor over one line. Origin and text are views, so both must outlive the reader.
class LineReader {
 public:
  LineReader(std::string_view origin, int line, std::string_view text) : origin_(origin), line_(line), text_(text) {}

  // Being [[noreturn]], it can end a function that returns a value, as in QuotedText, with no
  // return after it.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EDescriptionError(AnsiString(std::string(origin_) + " line " + std::to_string(line_) + ": " + what));
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no mark and starts no identifier, so callers can test the next
  // character without a bounds check.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpaces() {
    while (!AtEnd() && text_[pos_] == ' ') ++pos_;
  }
  std::string_view Rest() const { return text_.substr(pos_); }
  void Advance() { ++pos_; }

  // An identifier, or with `dotted` a chain of them joined by dots ("Font.Height").
  std::optional<std::string> Identifier(bool dotted) {
    const std::size_t start = pos_;
    // Each pass takes one part, and a dot sends it round again, so "Font.Height" takes two. After
    // "Font." the second pass finds no letter and the position goes back to the start, as if
    // nothing had been read.
    do {
      if (!IsIdentifierStart(Peek())) {
        pos_ = start;
        return std::nullopt;
      }
      while (!AtEnd() && IsIdentifierChar(text_[pos_])) ++pos_;
    } while (dotted && Peek() == '.' && ++pos_);
    return std::string(text_.substr(start, pos_ - start));
  }

  DescriptionValue Value(const std::string& subject) {
    SkipSpaces();
    DescriptionValue value;
    const std::size_t start = pos_;
    const char first = Peek();
    if (AtEnd()) Fail(subject + ": missing value");
    if (first == '"') {
      value.kind = DescriptionValue::Kind::kString;
      value.text = QuotedText(subject);
    } else if (first == '[') {
      value.kind = DescriptionValue::Kind::kSet;
      value.items = SetItems(subject);
    } else if (first == '-' || std::isdigit(static_cast<unsigned char>(first)) != 0) {
      value.kind = DescriptionValue::Kind::kInteger;
      // Letters are taken along with digits so that "12px" is reported whole, instead of being
      // read as 12 with "px" left over.
      std::size_t end = pos_ + 1;
      while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end])) != 0) ++end;
      const std::string_view digits = text_.substr(pos_, end - pos_);
      const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value.integer);
      if (error == std::errc::result_out_of_range)
        Fail(subject + ": " + std::string(digits) + " is out of range");
      // A stop short of the end means that only the front part was a number; a lone "-" gives an
      // error code instead.
      if (error != std::errc() || stop != digits.data() + digits.size())
        Fail(subject + ": \"" + std::string(digits) + "\" is not a whole number");
      pos_ = end;
    } else if (auto identifier = Identifier(false)) {
      value.kind = DescriptionValue::Kind::kIdentifier;
      value.text = std::move(*identifier);
    } else {
      Fail(subject + ": \"" + std::string(Rest()) + "\" is not a value");
    }
    // The position still stands right after the value, so the source text leaves out any spaces
    // that follow.
    value.source = std::string(text_.substr(start, pos_ - start));
    SkipSpaces();
    if (!AtEnd()) Fail(subject + ": unexpected \"" + std::string(Rest()) + "\" after the value");
    return value;
  }

 private:
  std::string QuotedText(const std::string& subject) {
    std::string text;
    // Starts past the opening quote and returns past the closing one. The reader holds a single
    // line, so a quoted text cannot run on to the next.
    for (++pos_; !AtEnd(); ++pos_) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return text;
      }
      if (c == '\\') {
        // A backslash as the last character has nothing to escape; leaving the loop reports the
        // missing closing quote.
        if (++pos_ >= text_.size()) break;
        switch (text_[pos_]) {
          case 'n': text += '\n'; break;
          case 't': text += '\t'; break;
          case '"': text += '"'; break;
          case '\\': text += '\\'; break;
          default: Fail(subject + ": unknown escape \"\\" + std::string(1, text_[pos_]) + "\" in a quoted text");
        }
      } else {
        text += c;
      }
    }
    Fail(subject + ": quoted text has no closing \"");
  }

  std::vector<std::string> SetItems(const std::string& subject) {
    std::vector<std::string> items;
    ++pos_;
    SkipSpaces();
    if (Peek() == ']') {
      ++pos_;
      return items;
    }
    // A comma must be followed by another identifier, so "[a, ]" fails although the empty "[]" is
    // accepted above.
    while (true) {
      SkipSpaces();
      auto item = Identifier(false);
      if (!item) Fail(subject + ": expected an identifier in the set, found \"" + std::string(Rest()) + "\"");
      items.push_back(std::move(*item));
      SkipSpaces();
      if (Peek() == ']') {
        ++pos_;
        return items;
      }
      if (Peek() != ',') Fail(subject + ": expected \",\" or \"]\" in the set, found \"" + std::string(Rest()) + "\"");
      ++pos_;
    }
  }

  std::string_view origin_;
  int line_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The line without its comment and trailing spaces; a '#' inside a quoted text is kept.
std::string_view StripComment(std::string_view line) {
  // Skips the character after a backslash, as QuotedText does, so an escaped quote does not end
  // the text. A line such as Caption = "a#b" # note keeps everything up to the second quote.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '#') {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

DescriptionObject ParseDescription(std::string_view origin, std::string_view text) {
  std::optional<DescriptionObject> root;
  struct Open {
    int indent;
    DescriptionObject* object;
  };
  std::vector<Open> open;  // the objects enclosing the current line, innermost last
  int number = 0;

  while (!text.empty() || number == 0) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;

    const std::string_view line = StripComment(raw);
    const std::size_t content = line.find_first_not_of(' ');
    if (content == std::string_view::npos) continue;
    LineReader reader(origin, number, line.substr(content));
    if (line[content] == '\t') reader.Fail("indent with spaces, not tabs");
    const int indent = static_cast<int>(content);

    if (!root) {
      if (indent != 0) reader.Fail("wrong indentation: the first object starts at the left margin");
    } else {
      while (open.size() > 1 && open.back().indent + kIndentStep > indent) open.pop_back();
      // With objects open at 0 and 2, a line at 4 belongs to the inner one and a line at 2 pops it
      // and belongs to the outer. A line at 3 also pops it, then fails because 2 spaces belong
      // there.
      const int expected = open.back().indent + kIndentStep;
      if (indent == 0) reader.Fail("only one object may stand at the left margin; \"" + root->name + "\" already does");
      if (indent != expected)
        reader.Fail("wrong indentation: " + std::to_string(indent) + " spaces where " + std::to_string(expected) +
                    " belong");
    }

    const auto key = reader.Identifier(true);
    reader.SkipSpaces();
    const char mark = reader.Peek();
    if (!key || (mark != ':' && mark != '='))
      reader.Fail("expected \"Name: Class\" or \"Property = value\", found \"" + std::string(line.substr(content)) +
                  "\"");
    reader.Advance();

    if (mark == ':') {
      if (key->find('.') != std::string::npos) reader.Fail("\"" + *key + "\" is not a name");
      reader.SkipSpaces();
      auto class_name = reader.Identifier(false);
      if (!class_name) reader.Fail(*key + ": missing class name after \":\"");
      reader.SkipSpaces();
      if (!reader.AtEnd()) reader.Fail(*key + ": unexpected \"" + std::string(reader.Rest()) + "\" after the class name");
      DescriptionObject created{*key, std::move(*class_name), number, {}, {}};
      if (!root) {
        root = std::move(created);
        open.push_back({0, &*root});
      } else {
        auto& children = open.back().object->children;
        // Growing this vector may move its elements, yet no pointer in the stack is left dangling:
        // an object gains a child only while it is innermost, when its earlier children have
        // already been popped.
        children.push_back(std::move(created));
        open.push_back({indent, &children.back()});
      }
    } else {
      if (!root) reader.Fail(*key + ": a property needs an object to belong to");
      DescriptionObject& owner = *open.back().object;
      owner.properties.push_back({*key, reader.Value(owner.name + "." + *key), number});
    }
  }
  // Reached when the text held nothing but blank lines and comments.
  if (!root) LineReader(origin, number, {}).Fail("the description holds no object");
  return std::move(*root);
}

}  // namespace platform
