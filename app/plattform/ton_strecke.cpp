/*
 * Opens sound streams through a library loaded at run time and puts stream errors into German
 * text. The stream object is built by the module's single entry point; oeffnen() fetches that
 * function, passes the format on as plain numbers and turns the numeric reason for a refusal into
 * an Ohne value.
 */
#include "plattform/ton_strecke.h"

#include "plattform/pdfium_bindungen.h"
#include "plattform/spaete_bibliothek.h"

#include <QDir>
#include <QFile>

namespace velmor {

namespace {

struct TonModul {
    decltype(&::velmor_ton_strecke) velmor_ton_strecke = nullptr;
};

const TonModul* modul(QString* grund) {
    static const QByteArray pfad =
        QFile::encodeName(QDir(pdfium::bibliotheksOrdner()).filePath(QStringLiteral("libvelmor_ton.so")));
    return spaet::laden<TonModul>(
        pfad.constData(), [](spaet::Binder& b, TonModul& t) { b.binden(t.velmor_ton_strecke, "velmor_ton_strecke"); },
        grund);
}

}  // namespace

std::unique_ptr<TonStrecke> TonStrecke::oeffnen(Richtung richtung, const Format& format, Ohne* ohne, QString* grund,
                                                QObject* eltern) {
    QString warumNicht;
    const TonModul* m = modul(&warumNicht);
    if (!m) {
        qWarning("Ton: %s", qPrintable(warumNicht));
        if (grund)
            *grund = warumNicht;
        *ohne = Ohne::keinModul;
        return nullptr;
    }
    int warum = 0;
    // The module takes the direction as a number, 0 for output and 1 for input. Without a stream,
    // a `warum` of 2 means the format was refused; with any other value, 0 included, it counts as
    // no device.
    std::unique_ptr<TonStrecke> s(m->velmor_ton_strecke(richtung == Richtung::ausgabe ? 0 : 1, format.rate,
                                                        format.kanaele, format.bits, &warum, eltern));
    *ohne = s ? Ohne::nichts : warum == 2 ? Ohne::formatNichtUnterstuetzt : Ohne::keinGeraet;
    return s;
}

QString TonStrecke::fehlerText(Fehler fehler) {
    switch (fehler) {
    case Fehler::oeffnen:
        return QStringLiteral("Das Gerät ließ sich nicht öffnen");
    case Fehler::einAusgabe:
        return QStringLiteral("Lese- oder Schreibfehler am Gerät");
    case Fehler::schwer:
        return QStringLiteral("Das Gerät ist nicht mehr verfügbar");
    // Also reached for keiner and unterlauf, which have no text of their own.
    default:
        return QStringLiteral("Unbekannter Fehler");
    }
}

}  // namespace velmor
