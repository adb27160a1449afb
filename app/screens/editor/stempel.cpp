// The editor's stamp commands (the stamp dialog over the store of own image
// stamps, the chosen stamp handed to the tool state for placing; a page made
// an image stamp) and the annotation clipboard's copy, cut and paste.

#include "screens/editor/stempel.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_ablage.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/bild_laden.h"
#include "data/anmerkungen/bild_stempel.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "kern/einstellungen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/anmerkungs_maler.h"
#include "widgets/seiten_vorschau.h"
#include "widgets/stempel_dialog.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <cmath>

namespace velmor {

QFuture<void> EditorStempel::_stempel() {
    // A stamp is placed as a comment: refused before one is chosen.
    if (!_k._kommentierenErlaubt())
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto hinweis = [this, selbst] {
        if (selbst)
            _k._meldung(sprache::tr("Auf die Stelle tippen, an der der Stempel stehen soll"));
    };
    auto entfernen = [this, selbst](const BildStempel& s) -> QFuture<void> {
        try {
            BildStempelSpeicher::instanz().entfernen(s.name);
        } catch (...) {
            if (selbst)
                _k._meldung(sprache::tr("Fehler: {0}", {_k.fehlerText(std::current_exception())}));
            return QtFuture::makeExceptionalFuture(std::current_exception());
        }
        return zukunft::fertig();
    };
    auto waehlen = [this, selbst, hinweis](const BildStempel& s) {
        zukunft::wennFertig(selbst.data(), bild_laden::bildLaden(s.png), [this, selbst, hinweis, s](QFuture<BildDatenPtr> f) {
            try {
                const BildDatenPtr bild = f.result();
                if (!selbst || !bild)
                    return;
                _k.steuerung().bildBereit(bild);
                hinweis();
            } catch (...) {
                if (selbst)
                    _k._meldung(sprache::tr("Bildstempel „{0}“ ließ sich nicht laden: {1}",
                                            {s.name, _k.fehlerText(std::current_exception())}));
            }
        });
    };
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    zukunft::wennFertig(nullptr,
                        stempel_dialog::stempelDialog(_k.dialogEltern(), Einstellungen::instanz().autor, entfernen,
                                                      waehlen, BildStempelSpeicher::instanz().laden()),
                        [this, selbst, hinweis, versprechen](QFuture<std::optional<StempelErgebnis>> f) {
                            const std::optional<StempelErgebnis> e = zukunft::ergebnisOderLeer(f);
                            if (selbst && e) {
                                _k.steuerung().stempelBereit(e->text, e->farbe);
                                hinweis();
                            }
                            versprechen->finish();
                        });
    return versprechen->future();
}

namespace {

// The page as it is shown (the user's turn, the file's annotations and
// fields, the own annotations over them) on white, `breite` pixels wide; a
// null image when it does not render.
QFuture<QImage> seitenBild(const SeitenEintragPtr& eintrag, const QList<AnmerkungPtr>& anmerkungen, int breite) {
    const QuellSeitePtr& seite = eintrag->seite;
    const AngezeigteSeite gezeigt{seite->breite(), seite->hoehe(), seite->drehung()};
    const QList<FormFeldZeiger> felder = eintrag->felder;
    return seiten_vorschau::seiteRendern(seite, breite, true, EnginePrioritaet::Hoch)
        .then(QCoreApplication::instance(), [anmerkungen, felder, gezeigt](QImage bild) {
            if (bild.isNull())
                return bild;
            bild = bild.convertToFormat(QImage::Format_ARGB32);
            QPainter maler(&bild);
            maler.setRenderHint(QPainter::Antialiasing);
            AnmerkungsMaler(anmerkungen, gezeigt, {.felder = felder}).paint(maler, QSizeF(bild.size()));
            return bild;
        });
}

}  // namespace

zukunft::Ablauf<void> EditorStempel::_stempelAusSeite(int index) {
    if (_k.beschaeftigt() || index < 0 || index >= _k._b().seitenzahl() || !_k._b().eintraege()[index]->seite ||
        !_k._b().eintraege()[index]->seite->dokument())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const SeitenEintragPtr eintrag = _k._b().eintraege()[index];
    // The longer side at 1800 pixels, but never more than 200 dpi.
    const double w = eintrag->seite->breite(), h = eintrag->seite->hoehe();
    const double skala = std::min(1800 / std::max(w, h), 200.0 / 72);
    const int breite = std::max(1, static_cast<int>(std::lround(w * skala)));
    const QList<AnmerkungPtr> anmerkungen = _k._sichtbareAnmerkungen(index);
    using Varianten = std::pair<std::optional<QByteArray>, std::optional<QByteArray>>;
    // None while the page gave no image: the command then ends quietly.
    auto varianten = std::make_shared<std::optional<Varianten>>();
    const QFuture<bool> lauf = _k._ausfuehren([=]() -> QFuture<void> {
        return seitenBild(eintrag, anmerkungen, breite)
            .then(QCoreApplication::instance(),
                  [varianten](QImage bild) -> QFuture<void> {
                      if (bild.isNull())
                          return zukunft::fertig();
                      // The worker gets its own copy; the image goes here.
                      const QByteArray pixel(reinterpret_cast<const char*>(bild.constBits()), bild.sizeInBytes());
                      const int b = bild.width(), h = bild.height();
                      bild = QImage();
                      // Not then() on the pool's future, which could meet
                      // the moment the variants are made.
                      return zukunft::danach(bild_stempel::stempelVarianten(pixel, b, h),
                                             [varianten](Varianten v) { *varianten = std::move(v); });
                  })
            .unwrap();
    });
    co_await zukunft::warten(lauf);
    if (!selbst || !*varianten)
        co_return;
    const auto [durchsichtig, schlicht] = **varianten;
    if (!durchsichtig || !schlicht) {
        _k._meldung(sprache::tr("Die Seite ist leer"));
        co_return;
    }
    const QFuture<std::optional<NeuerStempel>> f =
        stempel_dialog::neuerStempelDialog(_k.dialogEltern(), *durchsichtig, *schlicht);
    const std::optional<NeuerStempel> wahl = co_await zukunft::warten(f);
    if (!selbst || !wahl)
        co_return;
    try {
        BildStempelSpeicher::instanz().hinzufuegen(BildStempel{wahl->name, wahl->durchsichtig ? *durchsichtig : *schlicht});
    } catch (...) {
        _k._meldung(sprache::tr("Fehler: {0}", {_k.fehlerText(std::current_exception())}));
        co_return;
    }
    _k._meldung(sprache::tr("Stempel „{0}“ angelegt, zu finden unter Stempel", {wahl->name}));
}

bool EditorStempel::_kopieren(bool ausschneiden) {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return false;
    const int seite = _k.steuerung().auswahl->seite;
    if (seite < 0 || seite >= _k._b().seitenzahl() || !_k._b().eintraege()[seite]->seite)
        return false;
    // A cut the file refuses would leave the annotations in place while the
    // clipboard holds them as taken away.
    if (ausschneiden && !_k._kommentierenErlaubt())
        return false;
    // The clipboard serves every tab: the comments of a file that forbids
    // copying would leave it there.
    if (!kopierenErlaubt(_k))
        return false;
    QList<AnmerkungPtr> auswahl{_k.steuerung().auswahl->anmerkung};
    auswahl << _k.steuerung().weitere;
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*_k._b().eintraege()[seite]->seite);
    AnmerkungsAblage::setzen(auswahl, ausschneiden, breite, hoehe, &_k._b(), seite);
    if (ausschneiden)
        _k._auswahlLoeschen();
    _k._meldung(ausschneiden ? sprache::trn("{0} Anmerkung ausgeschnitten|{0} Anmerkungen ausgeschnitten", auswahl.size(), {auswahl.size()})
                             : sprache::trn("{0} Anmerkung kopiert|{0} Anmerkungen kopiert", auswahl.size(), {auswahl.size()}));
    return true;
}

bool EditorStempel::_einfuegen() {
    if (AnmerkungsAblage::leer() || _k._b().seitenzahl() == 0)
        return false;
    // Asked before the clipboard counts a paste that the file refuses.
    if (!_k._kommentierenErlaubt())
        return false;
    const int seite = _k._seitenIndex();
    if (!_k._b().eintraege()[seite]->seite)
        return false;
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*_k._b().eintraege()[seite]->seite);
    const QList<AnmerkungPtr> neu = AnmerkungsAblage::holen(breite, hoehe, seite, &_k._b());
    if (neu.isEmpty())
        return false;
    // Refused by the file's permissions, which the user has been told:
    // nothing was pasted.
    if (zukunft::gescheitert(
            _k._aendern([&] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(_k._b(), {{seite, neu}}); })))
        return false;
    // In the select tool, so that the pasted group can be dragged at once.
    _k.steuerung().modusSetzen(Modus::auswahl);
    _k.steuerung().mehrereAuswaehlen(seite, neu);
    _k._meldung(sprache::trn("{0} Anmerkung eingefügt|{0} Anmerkungen eingefügt", neu.size(), {neu.size()}));
    return true;
}

}  // namespace velmor
