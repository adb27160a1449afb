/*
 * Collects text by page and hands it to a speech controller that is shared by the selection
 * command, the page command and the bar. Page text comes asynchronously from the viewer's
 * document, with recognised lines as fallback, while a selection goes straight to the controller.
 * Both paths build a list whose position is the page index, because the controller reports that
 * index back to turn the view. The calls into the editor that arrive later check first whether it
 * is ending.
 */
#include "screens/editor/vorlesen.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/vorlesen.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/vorlese_leiste.h"

namespace velmor {

EditorVorlesen::~EditorVorlesen() = default;

Vorlesen& EditorVorlesen::vorlesen() {
    if (!_vorlesen) {
        _vorlesen = std::make_unique<Vorlesen>();
        _vorlesen->seitenRueckruf = [this](int index) {
            // Reading goes on while the view stays put in other modes; a page already shown is not
            // jumped to again.
            if (_k.endet() || !_k.viewer().istBereit() || _k.modus() != EditorModus::lesen ||
                _k._seitenIndex() == index)
                return;
            _k._zuSeite(index);
        };
        QObject::connect(_vorlesen.get(), &Vorlesen::fehler, _k.dialogEltern(), [this](const QString& grund) {
            if (!_k.endet())
                _k._meldung(sprache::tr("Vorlesen beendet: {0}", {grund}));
        });
        // The main menu's "stop" item follows the reading.
        QObject::connect(_vorlesen.get(), &Vorlesen::geaendert, _k.dialogEltern(), [this, aktiv = false]() mutable {
            // The signal may come without a start or stop, so the last known state is kept in the
            // lambda and the editor is refreshed only when it flips.
            if (_vorlesen->aktiv() != aktiv && !_k.endet()) {
                aktiv = _vorlesen->aktiv();
                _k._zustand();
            }
        });
    }
    return *_vorlesen;
}

// Asks the pointer rather than vorlesen(), so that a mere query does not create the controller.
bool EditorVorlesen::liestVor() const { return _vorlesen && _vorlesen->aktiv(); }

void EditorVorlesen::_vorlesenBeenden() {
    if (_vorlesen)
        _vorlesen->stoppen();
}

// Empty strings stand for the pages before the current one: on page index 2 the list is "", "",
// text, which places the text at index 2.
void EditorVorlesen::_auswahlVorlesen(QString text) {
    QStringList seiten;
    for (int i = 0; i < _k._seitenIndex(); ++i)
        seiten << QString();
    seiten << text;
    const QList<VorleseStueck> stuecke = vorlesen::vorleseStuecke(seiten);
    if (!stuecke.isEmpty())
        vorlesen().starten(stuecke, vorlesen::stimmeFuer(Sprache::aktiv()));
}

QFuture<void> EditorVorlesen::_vorlesenStarten(QString bereich) {
    // Reading aloud takes the text out for accessibility, which a file may
    // grant while it forbids copying (bit 10 of its /P); one that grants
    // neither refuses as copying does.
    const std::optional<KennwortSchutz>& schutz = _k._b().daten().schutz;
    const bool zugaenglich = schutz && schutz->datei && (schutz->datei->p & 0x200) != 0;
    if (!zugaenglich && !kopierenErlaubt(_k))
        return zukunft::fertig();
    const int von = _k._seitenIndex();
    const int anzahl = _k._b().seitenzahl();
    // On page index 3 of 10, "ab_hier" reads 3 to 9; any other value reads page 3 alone.
    const int bis = bereich == u"ab_hier" ? anzahl - 1 : von;
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto texte = std::make_shared<QStringList>();
    const std::shared_ptr<AnsichtDokument> dokument = _k.viewer().dokument();
    // Recognised lines stand in for pages without a text layer.
    QList<QStringList> erkannt;
    // Copied before the job starts, so the continuation need not touch the model. Pages outside
    // the range get an empty entry, which keeps the list indexed by page.
    for (int i = 0; i < anzahl; ++i) {
        QStringList zeilen;
        if (i >= von && i <= bis && _k._b().eintraege()[i]->ocr)
            for (const OcrZeile& z : *_k._b().eintraege()[i]->ocr)
                zeilen << z.text;
        erkannt << zeilen;
    }
    return _k._ausfuehren([dokument, von, bis, anzahl, texte, erkannt]() -> QFuture<void> {
               QList<QFuture<SeitenZeichen>> lesen;
               for (int i = von; dokument && i <= bis && i < dokument->seitenAnzahl(); ++i)
                   // Each over to this thread before whenAll() attaches to
                   // it: the engine finishes the first pages meanwhile.
                   lesen << zukunft::hierFertig(dokument->seitenText(i + 1));
               return QtFuture::whenAll(lesen.begin(), lesen.end())
                   .then([von, anzahl, texte, erkannt](const QList<QFuture<SeitenZeichen>>& fertig) {
                       for (int i = 0; i < anzahl; ++i)
                           *texte << QString();
                       for (qsizetype k = 0; k < fertig.size(); ++k) {
                           QString t;
                           // A page whose extraction gave no result counts as empty instead of
                           // throwing here, so the other pages are still read.
                           if (fertig[k].resultCount() > 0)
                               t = fertig[k].result().text;
                           // Results count from the first page read: with von = 3, k = 1 belongs
                           // to page index 4.
                           if (t.trimmed().isEmpty())
                               t = erkannt[von + k].join(u'\n');
                           (*texte)[von + k] = t;
                       }
                   });
           })
        .then(_k.dialogEltern(), [this, selbst, texte](bool geklappt) {
            // A failed job has already been reported by _ausfuehren.
            if (!geklappt || !selbst || _k.endet())
                return;
            const QList<VorleseStueck> stuecke = vorlesen::vorleseStuecke(*texte);
            if (stuecke.isEmpty()) {
                _k._meldung(sprache::tr("Kein Text zum Vorlesen. Bei Scans erst die Texterkennung laufen lassen."));
                return;
            }
            vorlesen().starten(stuecke, vorlesen::stimmeFuer(Sprache::aktiv()));
        });
}

QWidget* EditorVorlesen::_vorleseLeisteBauen(QWidget* eltern) { return new VorleseLeiste(&vorlesen(), eltern); }

}  // namespace velmor
