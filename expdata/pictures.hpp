// Whether a rendered picture is whole. gnuplot exits 0 when its output cannot be
// written (a full disk), leaving an empty or cut file: a picture is checked before
// it is given its name.
//   PNG: the signature, then chunks whose lengths lead exactly to the file's end, the
//        last of them IEND.
//   SVG: well-formed XML (expat), its root element svg.
//   PDF: the header %PDF-, and %%EOF in the last bytes (a PDF ends with its trailer).
#pragma once
#include <string>
#include <string_view>

namespace expdata {

bool whole_png(std::string_view bytes);
bool whole_svg(std::string_view bytes);
bool whole_pdf(std::string_view bytes);

// Reads the file at `path` and checks it by its extension (".png", ".svg" or ".pdf", before
// any ".part"). False with what is wrong in *why: "missing", "empty",
// "cannot be read" or "cut short or broken".
bool whole_picture(const std::string& path, std::string* why);

}  // namespace expdata
