// A small text language for the fixed-function texture combiners (the ARB
// combine texture environment) of several texture units at once. Each line
// assigns an expression of texture, colour and constant sources to one
// unit, e.g. "Tex1:=Tex0+Col;" adds the previous stage and the vertex
// colour on unit 1. Lines compile straight into texture-environment calls.
//
//   line        dest ":=" expr [";"]      ("//" comments, blank lines skipped)
//   dest        "tex" n [".a"]            (".a": the alpha combiner)
//   expr        a "+" b ["-0.5"] | a "*" b | a "-" b | a
//               | "interpolate(" a "," b "," c ")" | "dot3(" a "," b ")"
//   argument    ["~" | "1-"] source ["." ("a" | "rgb")]
//   source      "tex" (this unit) | "col" | "envcol" | "tex" k (unit k) ...
#pragma once

#include <string>
#include <string_view>

#include "core/exception.h"

namespace engine {

ENGINE_EXCEPTION(ETextureCombinerError, Exception);

// Compiles every line of text, in order; nothing without the combine and
// multi-texture extensions. A line that raises leaves the stages compiled
// before it in place, and its texture unit active. Allocates nothing while
// the text is valid.
void SetupTextureCombiners(std::string_view text);
void CompileCombinerLine(std::string_view line);

}  // namespace engine
