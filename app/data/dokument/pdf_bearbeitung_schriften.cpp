// The fonts of the document: listing them as the saved page content uses
// them, and setting the text of chosen fonts anew in others.
#include "data/dokument/pdf_bearbeitung.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <memory>

namespace velmor {

QFuture<QList<SchriftEintrag>> PdfBearbeitung::schriftenLesen() { return _schriftenLesenAblauf(); }

zukunft::Ablauf<QList<SchriftEintrag>> PdfBearbeitung::_schriftenLesenAblauf() {
    // The fonts of the page content as it would be saved: page texts, text
    // edits and additions included, own annotations left out.
    QFuture<SpeicherErgebnis> gespeichertF = speichern(false, false);
    const SpeicherErgebnis gespeichert = co_await zukunft::warten(gespeichertF);
    EngineArbeiter& engine = EngineArbeiter::instanz();
    QFuture<EngineDokumentInfo> offenF = engine.dokumentOeffnen(gespeichert.pdf);
    const EngineDokumentInfo offen = co_await zukunft::warten(offenF);
    QFuture<QList<SchriftEintrag>> listeF = anmerkungen_schreiben::schriftenAuflisten(offen.handle);
    std::exception_ptr fehler;
    QList<SchriftEintrag> liste;
    try {
        liste = co_await zukunft::warten(listeF);
    } catch (...) {
        fehler = std::current_exception();
    }
    QFuture<void> zuF = engine.dokumentSchliessen(offen.handle);
    co_await zukunft::warten(zuF);
    if (fehler)
        std::rethrow_exception(fehler);
    co_return liste;
}

QFuture<SchriftErsetzung> PdfBearbeitung::schriftenErsetzen(const QMap<QString, QString>& schriften) {
    return _schriftenErsetzenAblauf(schriften);
}

zukunft::Ablauf<SchriftErsetzung> PdfBearbeitung::_schriftenErsetzenAblauf(QMap<QString, QString> schriften) {
    // Nothing asked, nothing rewritten: the pages stay as they are.
    if (schriften.isEmpty() || seitenzahl() == 0)
        co_return SchriftErsetzung{};
    const QPointer<PdfBearbeitung> selbst(this);
    auto ergebnis = std::make_shared<SchriftErsetzung>();
    NeuSchreibOptionen o;
    o.schriften = schriften;
    o.schriftErgebnis = [ergebnis](const SchriftErsetzung& e) { *ergebnis = e; };
    QList<int> alle;
    for (int i = 0; i < seitenzahl(); ++i)
        alle.append(i);
    const qsizetype schritte = _rueckgaengig.size();
    QFuture<QStringList> schreibenF = _neuSchreiben(alle, o);
    co_await zukunft::warten(schreibenF);
    // A rewrite that set no text anew changed nothing the user asked for:
    // it leaves no step to undo, and nothing to redo either.
    if (selbst && ergebnis->ersetzt == 0 && _rueckgaengig.size() > schritte) {
        rueckgaengig();
        if (!_wiederholen.isEmpty())
            _wiederholen.removeLast();
    }
    co_return *ergebnis;
}

}  // namespace velmor
