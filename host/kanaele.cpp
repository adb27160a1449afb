#include "kanaele.h"

#include "dienste/druck_dienst.h"
#include "dienste/ocr_dienst.h"
#include "dienste/signier_dienst.h"

#include <QTimer>
#include <QWidget>

namespace velmor {

VelmorKanaele::VelmorKanaele(KanalBote* bote, QWidget* fenster, QObject* parent)
    : QObject(parent), _fenster(fenster) {
    _systemKanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::host, systemKanal);
    _systemKanal->setzeHandler(
        [this](const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) { _system(aufruf, rueckgabe); });
    _druckDienst = std::make_unique<DruckDienst>(fenster);
    _druckKanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::host, druckKanal);
    _druckKanal->setzeHandler([this](const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
        _druckDienst->behandeln(aufruf, rueckgabe);
    });
    _signierDienst = std::make_unique<SignierDienst>(fenster);
    _signaturKanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::host, signaturKanal);
    _signaturKanal->setzeHandler([this](const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
        _signierDienst->behandeln(aufruf, rueckgabe);
    });
    _ocrKanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::host, ocrKanal);
    _ocrDienst = std::make_unique<OcrDienst>();
    _ocrKanal->setzeHandler([this](const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
        _ocrDienst->behandeln(aufruf, rueckgabe);
    });
}

// An open print job is aborted with the service.
VelmorKanaele::~VelmorKanaele() = default;

void VelmorKanaele::DateiOeffnen(const QString& pfad, bool zusammenfuehren) {
    if (!_bereit) {
        _warteschlange.append({pfad, zusammenfuehren});
        return;
    }
    _systemKanal->aufrufen(zusammenfuehren ? QStringLiteral("zusammenfuehrenDatei") : QStringLiteral("dateiGeoeffnet"),
                           pfad);
}

void VelmorKanaele::_system(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
    if (aufruf.methode != u"bereit") {
        rueckgabe.nichtImplementiert();
        return;
    }
    _bereit = true;
    const QList<Eintrag> wartend = std::exchange(_warteschlange, {});
    for (const Eintrag& e : wartend)
        DateiOeffnen(e.pfad, e.zusammenfuehren);
    rueckgabe.erfolg();
}

bool VelmorKanaele::SchliessenErlaubt() {
    if (_schliessenErlaubt)
        return true;
    // While the question is open, further close requests are swallowed
    // without a new question: the application's one dialog answers it.
    if (_frageOffen)
        return false;
    _frageOffen = true;
    QPointer<VelmorKanaele> selbst(this);
    _systemKanal->aufrufen(QStringLiteral("schliessenAnfrage"), {}, [selbst](const KanalErgebnis& e) {
        if (selbst)
            selbst->_antwort(e);
    });
    return false;
}

void VelmorKanaele::_antwort(const KanalErgebnis& ergebnis) {
    _frageOffen = false;
    // Only a plain false keeps the window. Any other value, an error and a
    // missing handler let it close: an application that cannot answer must
    // not hold the window.
    if (ergebnis.istErfolg()) {
        const bool* wert = ergebnis.wert().als<bool>();
        if (wert && !*wert)
            return;
    }
    _schliessenErlaubt = true;
    // A new close request, now let through; not from inside this reply.
    if (_fenster)
        QTimer::singleShot(0, _fenster, [f = _fenster] {
            if (f)
                f->close();
        });
}

}  // namespace velmor
