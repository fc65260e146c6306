# Turns the raw images in assets/ into a C++ source with their bytes, run at build time:
#   cmake -DASSET_DIR=<assets> -DOUT=<file.cpp> -P embed_assets.cmake
function(embed_bytes file symbol out_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n    " bytes "${bytes}")
  set(${out_var} "extern const unsigned char ${symbol}_bytes[${size}] = {\n    ${bytes}\n};\nextern const std::size_t ${symbol}_size = ${size};\n" PARENT_SCOPE)
endfunction()

embed_bytes(${ASSET_DIR}/logo.rgba logo logo_text)
embed_bytes(${ASSET_DIR}/wordmark.rgba wordmark wordmark_text)
file(READ ${ASSET_DIR}/wordmark.size wordmark_size_text)
string(REPLACE "\\" "\\\\" wordmark_size_text "${wordmark_size_text}")
string(REPLACE "\"" "\\\"" wordmark_size_text "${wordmark_size_text}")
string(REPLACE "\n" "\\n" wordmark_size_text "${wordmark_size_text}")

file(WRITE ${OUT}.tmp "// Generated from assets/ at build time; edit the images, not this file.
#include <cstddef>

namespace embedded {
${logo_text}
${wordmark_text}
extern const char wordmark_size_text[] = \"${wordmark_size_text}\";
}  // namespace embedded
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
