// The page organiser's changes of the page list, and saving.
#include "screens/pdf_editor.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/datei_dialoge.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

namespace velmor {

namespace {

// TODO(merge): the page operations and the save pipeline of the model are
// being built beside the editor; these bridges go once they are in.
template <typename B>
std::function<void()> drehenVon(B& b, const QSet<int>& seiten, bool imUhrzeigersinn) {
    if constexpr (requires { b.drehen(seiten, imUhrzeigersinn); })
        return [&b, seiten, imUhrzeigersinn] { b.drehen(seiten, imUhrzeigersinn); };
    else
        return {};
}

template <typename B>
std::function<void()> verschiebenVon(B& b, int von, int nach) {
    if constexpr (requires { b.verschieben(von, nach); })
        return [&b, von, nach] { b.verschieben(von, nach); };
    else
        return {};
}

template <typename B>
std::function<QFuture<QByteArray>()> speichernVon(B& b) {
    if constexpr (requires { b.speichern(); })
        return [&b] { return b.speichern().then([](auto ergebnis) { return ergebnis.pdf; }); };
    else
        return {};
}

}  // namespace

void PdfEditor::_markierteDrehen(bool imUhrzeigersinn) {
    if (_seitenAuswahl.isEmpty())
        return;
    const auto aenderung = drehenVon(_b(), QSet<int>(_seitenAuswahl.cbegin(), _seitenAuswahl.cend()), imUhrzeigersinn);
    if (!aenderung)
        return;
    // The marks stay on the turned pages.
    _aendern(aenderung);
}

void PdfEditor::_seiteVerschieben(int von, int nach) {
    if (von == nach)
        return;
    const auto aenderung = verschiebenVon(_b(), von, nach);
    if (!aenderung)
        return;
    _aendern([&] {
        aenderung();
        _seitenAuswahl.clear();
    });
}

QFuture<void> PdfEditor::_speichern() {
    if (beschaeftigt())
        return zukunft::fertig();
    if (!_b().pfad())
        return _speichernUnter();
    const auto schreiben = speichernVon(_b());
    if (!schreiben)
        return zukunft::fertig();
    const QString pfad = *_b().pfad();
    const Seitenliste liste = _b().seitenliste();
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return _ausfuehren([=]() -> QFuture<void> {
               return schreiben()
                   .then(QCoreApplication::instance(),
                         [pfad](QByteArray daten) { return datei_dialoge::dateiUeberschreiben(pfad, daten); })
                   .unwrap()
                   .then(QCoreApplication::instance(), [selbst, bearbeitung, liste] {
                       // What changed while the file was written stays unsaved.
                       if (bearbeitung->seitenliste() == liste)
                           bearbeitung->alsGespeichertMerken();
                       if (selbst)
                           selbst->_meldung(sprache::tr("Gespeichert"));
                   });
           })
        .then([](bool) {});
}

QFuture<void> PdfEditor::_speichernUnter() {
    if (beschaeftigt())
        return zukunft::fertig();
    const auto schreiben = speichernVon(_b());
    if (!schreiben)
        return zukunft::fertig();
    const Seitenliste liste = _b().seitenliste();
    const QString name = _b().name();
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return _ausfuehren([=]() -> QFuture<void> {
               return schreiben()
                   .then(QCoreApplication::instance(),
                         [name](QByteArray daten) { return datei_dialoge::pdfSpeichern(daten, name); })
                   .unwrap()
                   .then(QCoreApplication::instance(), [selbst, bearbeitung, liste](std::optional<QString> pfad) {
                       if (!pfad || pfad->isEmpty())
                           return;
                       bearbeitung->dateiSetzen(QFileInfo(*pfad).fileName(), *pfad);
                       if (bearbeitung->seitenliste() == liste)
                           bearbeitung->alsGespeichertMerken();
                       if (selbst)
                           selbst->_meldung(sprache::tr("Gespeichert"));
                   });
           })
        .then([](bool) {});
}

}  // namespace velmor
