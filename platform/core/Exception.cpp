/*
 * Gives an exception its text: what() prefers a literal over the stored message.
 */
#include "platform/Exception.h"

Exception::Exception(const AnsiString& message) : message_(message) {}

const char* Exception::what() const noexcept { return literal_ != nullptr ? literal_ : message_.c_str(); }
