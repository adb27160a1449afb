// Linking the web and e-mail addresses of the page text.
#include "screens/editor/struktur.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/struktur/links_erkennen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace velmor {

QFuture<void> EditorStruktur::_webadressenVerlinken() {
    if (!_k._kommentierenErlaubt())
        return zukunft::fertig();
    const QList<MusterSeite> seiten = _k._textSeiten();
    // The own links cover their addresses already.
    QMap<int, QList<PdfRechteck>> verlinkt;
    const QList<SeitenEintragPtr>& eintraege = _k._b().eintraege();
    for (int i = 0; i < eintraege.size(); ++i)
        for (const AnmerkungPtr& a : eintraege[i]->anmerkungen)
            if (a->art == AnmerkungsArt::link)
                verlinkt[i] << a->umriss();

    // The pages as they were searched: a page change while the search runs
    // moves them, and each page's links must follow its page.
    QList<QuellSeitePtr> gesucht;
    for (const SeitenEintragPtr& e : eintraege)
        gesucht << e->seite;

    QPointer<QWidget> selbst(_k.dialogEltern());
    auto auftrag = [this, selbst, seiten, verlinkt, gesucht]() -> QFuture<void> {
        return links_erkennen::webadressenVerlinken(seiten, verlinkt)
            .then(selbst.data(), [this, selbst, gesucht](const QMap<int, QList<AnmerkungPtr>>& gefunden) {
                if (!selbst || _k.endet())
                    return;
                const QMap<int, QList<AnmerkungPtr>> neu = _aufJetzigeSeiten(gefunden, gesucht);
                int zahl = 0;
                for (const QList<AnmerkungPtr>& liste : neu)
                    zahl += static_cast<int>(liste.size());
                if (zahl == 0) {
                    _k._meldung(sprache::tr("Keine neuen Webadressen gefunden"));
                    return;
                }
                if (zukunft::gescheitert(_k._aendern([&] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(_k._b(), neu); })))
                    return;
                _k._meldung(sprache::trn("{0} Link angelegt|{0} Links angelegt", zahl, {zahl}));
            });
    };
    return _k._ausfuehren(auftrag).then([](bool) {});
}

QMap<int, QList<AnmerkungPtr>> EditorStruktur::_aufJetzigeSeiten(const QMap<int, QList<AnmerkungPtr>>& gefunden,
                                                                 const QList<QuellSeitePtr>& gesucht) const {
    const QList<SeitenEintragPtr>& eintraege = _k._b().eintraege();
    QMap<int, QList<AnmerkungPtr>> neu;
    QSet<int> vergeben;
    for (auto it = gefunden.cbegin(); it != gefunden.cend(); ++it) {
        if (it.key() < 0 || it.key() >= gesucht.size() || it.value().isEmpty())
            continue;
        // The same page where it stood, else where it went; a page removed
        // meanwhile takes its links with it. A page shown twice takes the
        // first place not given yet.
        int ziel = -1;
        if (it.key() < eintraege.size() && eintraege[it.key()]->seite == gesucht[it.key()])
            ziel = it.key();
        for (int i = 0; ziel < 0 && i < eintraege.size(); ++i)
            if (eintraege[i]->seite == gesucht[it.key()] && !vergeben.contains(i))
                ziel = i;
        if (ziel < 0)
            continue;
        vergeben.insert(ziel);
        neu[ziel] = it.value();
    }
    return neu;
}

}  // namespace velmor
