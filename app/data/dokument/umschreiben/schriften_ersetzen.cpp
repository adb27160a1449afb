// The fonts of the document: listing them as the saved page content uses
// them, and setting the text of chosen fonts anew in others.
#include "data/dokument/umschreiben/umschreiben.h"

#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <memory>

namespace velmor::umschreiben {

namespace {

zukunft::Ablauf<QList<SchriftEintrag>> schriftenLesenAblauf(PdfBearbeitung& m) {
    // The fonts of the page content as it would be saved: page texts, text
    // edits and additions included, own annotations left out.
    QFuture<SpeicherErgebnis> gespeichertF = dokument_speichern::speichern(m, false, false);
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

zukunft::Ablauf<SchriftErsetzung> schriftenErsetzenAblauf(PdfBearbeitung& m, QMap<QString, QString> schriften) {
    // Nothing asked, nothing rewritten: the pages stay as they are.
    if (schriften.isEmpty() || m.seitenzahl() == 0)
        co_return SchriftErsetzung{};
    const QPointer<PdfBearbeitung> selbst(&m);
    auto ergebnis = std::make_shared<SchriftErsetzung>();
    umschreibung::Schriften o{.ziele = schriften,
                              .gezaehlt = [ergebnis](const SchriftErsetzung& e) { *ergebnis = e; }};
    QList<int> alle;
    for (int i = 0; i < m.seitenzahl(); ++i)
        alle.append(i);
    const qsizetype schritte = m.rueckgaengigStapel().size();
    QFuture<QStringList> schreibenF = neu_schreiben::neuSchreiben(m, alle, {.umschreibungen = {std::move(o)}});
    co_await zukunft::warten(schreibenF);
    // A rewrite that set no text anew changed nothing the user asked for:
    // it leaves no step to undo, and nothing to redo either.
    if (selbst && ergebnis->ersetzt == 0 && m.rueckgaengigStapel().size() > schritte && m.kannRueckgaengig()) {
        SeitenVerlauf verlauf = m.verlauf();
        verlauf.aktuell = verlauf.rueckgaengig.takeLast();
        m.verlaufSetzen(std::move(verlauf));
    }
    co_return *ergebnis;
}

}  // namespace

QFuture<QList<SchriftEintrag>> schriftenLesen(PdfBearbeitung& m) { return schriftenLesenAblauf(m); }

QFuture<SchriftErsetzung> schriftenErsetzen(PdfBearbeitung& m, const QMap<QString, QString>& schriften) {
    return schriftenErsetzenAblauf(m, schriften);
}

}  // namespace velmor::umschreiben
