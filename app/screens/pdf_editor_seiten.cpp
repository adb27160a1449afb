// The page organiser's changes of the page list. The model's
// operations come from the editor's service table; one that the system does
// not offer yet is refused with a message and changes nothing.
#include "screens/pdf_editor.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "screens/pdf_editor_dienste.h"
#include "widgets/datei_dialoge.h"

#include <QCoreApplication>
#include <QSet>

namespace velmor {

namespace {

QSet<int> alsMenge(const QList<int>& liste) { return QSet<int>(liste.cbegin(), liste.cend()); }

}  // namespace

bool PdfEditor::_verfuegbar(bool vorhanden, const QString& sonst) {
    if (!vorhanden)
        _meldung(sonst);
    return vorhanden;
}

void PdfEditor::_markierteDrehen(bool imUhrzeigersinn) {
    if (_seitenAuswahl.isEmpty())
        return;
    const auto& drehen = pdfEditorDienste().drehen;
    if (!_verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
        return;
    // The marks stay on the turned pages.
    _aendern([&] { drehen(_b(), alsMenge(_seitenAuswahl), imUhrzeigersinn); });
}

void PdfEditor::_seiteVerschieben(int von, int nach) {
    const int anzahl = _b().seitenzahl();
    if (von == nach || von < 0 || von >= anzahl || nach < 0 || nach >= anzahl)
        return;
    const auto& verschieben = pdfEditorDienste().verschieben;
    if (!_verfuegbar(bool(verschieben), sprache::tr("Das Verschieben von Seiten ist noch nicht verfügbar")))
        return;
    _aendern([&] {
        verschieben(_b(), von, nach);
        _seitenAuswahl.clear();
    });
}

void PdfEditor::_loeschen() {
    if (_seitenAuswahl.isEmpty())
        return;
    const auto& loeschen = pdfEditorDienste().loeschen;
    if (!_verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
        return;
    const int zahl = static_cast<int>(_seitenAuswahl.size());
    if (zahl >= _b().seitenzahl()) {
        _meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
        return;
    }
    _aendern([&] {
        loeschen(_b(), alsMenge(_seitenAuswahl));
        _seitenAuswahl.clear();
    });
    _meldung(sprache::tr("{0} Seite(n) gelöscht", {zahl}));
}

QFuture<void> PdfEditor::_extrahieren() {
    if (_seitenAuswahl.isEmpty() || beschaeftigt())
        return zukunft::fertig();
    const auto extrahieren = pdfEditorDienste().extrahieren;
    if (!_verfuegbar(bool(extrahieren), sprache::tr("Das Extrahieren von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    const QSet<int> seiten = alsMenge(_seitenAuswahl);
    const QString name = datei_dialoge::dateinameMitZusatz(_b().name(), sprache::tr("Auszug"));
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return _ausfuehren([=]() -> QFuture<void> {
               return extrahieren(bearbeitung, seiten)
                   .then(QCoreApplication::instance(),
                         [name](QByteArray daten) { return datei_dialoge::pdfSpeichern(daten, name); })
                   .unwrap()
                   .then(QCoreApplication::instance(), [selbst, zahl = seiten.size()](std::optional<QString> pfad) {
                       if (pfad && selbst)
                           selbst->_meldung(sprache::tr("{0} Seite(n) als neues PDF gespeichert", {zahl}));
                   });
           })
        .then([](bool) {});
}

}  // namespace velmor
