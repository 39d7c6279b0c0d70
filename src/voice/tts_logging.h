#pragma once

#include <QLoggingCategory>

namespace tovana {

// Speech synthesis and the timing of the words it speaks log under one
// category. It is defined with the timing, which the service builds on.
Q_DECLARE_LOGGING_CATEGORY(lcTts)

} // namespace tovana
