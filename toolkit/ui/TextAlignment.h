#pragma once

namespace tk {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

// How text that does not fit is broken or cut (labels, buttons' titles).
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

} // namespace tk
