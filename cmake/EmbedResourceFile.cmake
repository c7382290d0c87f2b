# Writes OUTPUT, a C++ source that registers the bytes of INPUT as resource NAME from ORIGIN.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
string(MAKE_C_IDENTIFIER "${NAME}" identifier)
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.
#include \"platform/Resources.h\"

namespace {
const unsigned char bytes[${size} + 1] = {
${bytes}0x00};
const platform::ResourceRegistration registration_${identifier}(\"${NAME}\", \"${ORIGIN}\", bytes, ${size});
}  // namespace
")
