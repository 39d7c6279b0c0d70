#include "frame_setup.h"

#include "app_toast.h"
#include "text_style.h"
#include "tv_snack_bar.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResource>

Q_LOGGING_CATEGORY(lcFrame, "tovana.design")

using namespace Qt::StringLiterals;

namespace tovana {

QStringList FrameSetup::initialize()
{
    const auto families = loadFonts();
    AppToast::instance();
    TvSnackBar::instance();
    return families;
}

QStringList FrameSetup::loadFonts()
{
    static QStringList families;
    // The font database needs a GUI application; headless tools do without fonts.
    if (!families.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return families;
    const QDir dir(u":/assets/fonts"_s);
    for (const auto &file : dir.entryList({u"*.ttf"_s}, QDir::Files, QDir::Name)) {
        // The faces lie uncompressed in the binary: handed to the font
        // database as they lie instead of a copy of each kept on the heap.
        const QResource resource(dir.filePath(file));
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
                                    ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                              resource.size())
                                    : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            qCWarning(lcFrame) << "font could not be loaded:" << file;
            continue;
        }
        for (const auto &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    // A text that names no face takes the body face of the text-style table,
    // never the system's sans.
    if (families.contains(fonts::body)) {
        QFont font = QGuiApplication::font();
        font.setFamilies({fonts::body});
        QGuiApplication::setFont(font);
    }
    return families;
}

} // namespace tovana
