#pragma once
// The old feed's condition codes (0 to 47, 3200 = not available) and their English names,
// and how the WMO weather codes of the upstream map onto them.

#include <string_view>

inline constexpr int FEED_CODE_NOT_AVAILABLE = 3200;

enum class DayPart { Day, Night };

// The feed code for a WMO weather interpretation code, in its day or night variant (only
// clear, mainly clear and partly cloudy skies differ). Codes without a counterpart, and -1
// for "the upstream gave none", give 3200.
int feed_condition_code(int wmo_code, DayPart part);

// The English name the old feed wrote in its `text` attributes; "Not Available" for codes it
// did not define.
std::string_view condition_text(int feed_code);
