// Vendor blocks in GLSL sources. A source may hold code for one graphics
// vendor between "#vendor_ifdef NAME", an optional "#vendor_else" and
// "#vendor_endif"; before the text reaches the driver, the block that does
// not apply to the running vendor is turned into line comments, so each
// driver compiles only the code written for it.
#pragma once

#include <string>

namespace engine {

// Comments out the other vendor's lines and the directive lines, and joins
// the lines again with CR LF after every line. "NVidia" matches vendor 2,
// "ATI" vendor 1 (GLGetVendorID); other names never match. Blocks do not
// nest; an unclosed block stops the processing and stays as it is.
void GLSLVendorPreprocess(std::string& text);

}  // namespace engine
