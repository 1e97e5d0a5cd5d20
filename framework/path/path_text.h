// path_text.h - small character tests shared by the path class's sources.
#ifndef KD_FRAMEWORK_PATH_PATH_TEXT_H
#define KD_FRAMEWORK_PATH_PATH_TEXT_H

#include "framework/strings/kd_string.h"

namespace KdOSAL {
namespace pathtext {

// Both separators count when reading a path; the class writes "\".
inline bool IsSeparator(KDWCHAR ch) { return ch == KDTEXT('\\') || ch == KDTEXT('/'); }

// The last code unit, or 0 for an empty text.
inline KDWCHAR LastChar(const KdString& text) { return text.IsEmpty() ? KDWCHAR(0) : text[text.Length() - 1]; }

}  // namespace pathtext
}  // namespace KdOSAL

#endif
