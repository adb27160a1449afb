// Linking the web and e-mail addresses of the page text.
#include "screens/editor/struktur.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/struktur/links_erkennen.h"
#include "l10n/sprache.h"

#include <QPointer>
#include <QWidget>

namespace velmor {

QFuture<void> EditorStruktur::_webadressenVerlinken() {
    const QList<MusterSeite> seiten = _k._textSeiten();
    // The own links cover their addresses already.
    QMap<int, QList<PdfRechteck>> verlinkt;
    const QList<SeitenEintragPtr>& eintraege = _k._b().eintraege();
    for (int i = 0; i < eintraege.size(); ++i)
        for (const AnmerkungPtr& a : eintraege[i]->anmerkungen)
            if (a->art == AnmerkungsArt::link)
                verlinkt[i] << a->umriss();

    QPointer<QWidget> selbst(_k.dialogEltern());
    auto auftrag = [this, selbst, seiten, verlinkt]() -> QFuture<void> {
        return links_erkennen::webadressenVerlinken(seiten, verlinkt)
            .then(selbst.data(), [this, selbst](const QMap<int, QList<AnmerkungPtr>>& neu) {
                if (!selbst || _k.endet())
                    return;
                int zahl = 0;
                for (const QList<AnmerkungPtr>& liste : neu)
                    zahl += static_cast<int>(liste.size());
                if (zahl == 0) {
                    _k._meldung(sprache::tr("Keine neuen Webadressen gefunden"));
                    return;
                }
                _k._aendern([&] { _k._b().anmerkungenHinzufuegen(neu); });
                _k._meldung(sprache::tr("{0} Link(s) angelegt", {zahl}));
            });
    };
    return _k._ausfuehren(auftrag).then([](bool) {});
}

}  // namespace velmor
