#pragma once

#include <QFunctionPointer>
#include <QString>

namespace tovana {

// A part of this program built as a shared library of its own and loaded on
// first use, so that the libraries only it needs are not loaded at start.
// Looks for fileName beside the executable, then at builtPath (where the
// build wrote it: tests and the other programs run from elsewhere). Loads it
// once per process, on any thread, and never unloads it. Returns the entry
// point, or nullptr (said once in the log) where the module or the entry is
// missing.
QFunctionPointer programModuleEntry(const QString &fileName, const QString &builtPath, const char *entry);

} // namespace tovana
