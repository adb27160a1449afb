// Redaction: the question before carrying out the marked areas, and the
// marks for what the pattern search finds.
#include "screens/editor/schwaerzen.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/erkennung/ocr.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/frage_dialog.h"
#include "widgets/schuetzen_dialoge.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The defaults are also the answer when redaction is started without the question: a black cover,
// and no page turned into a picture on request.
struct SchwaerzWahl {
    bool alsBild = false;
    // One of the keys listed in schwaerzenFragen, passed on unchanged to the redaction.
    QString aussehen = QStringLiteral("schwarz");
};

// The question before redacting, with the cover appearance as a segmented
// choice; none when the user cancels.
QFuture<std::optional<SchwaerzWahl>> schwaerzenFragen(QWidget* kontext, int flaechen) {
    // The button group does not exist yet when the question is set up. The shared holder is filled
    // once the dialog's content is built and read when the answer arrives; the QPointer inside
    // turns null if the group is deleted first.
    auto gruppe = std::make_shared<QPointer<QButtonGroup>>();
    // The order matters: the position in this list is also the button id and the index into the
    // titles below, so a new appearance must be added at the same place in both and to the loop's
    // bound.
    static const char* const aussehen[] = {"schwarz", "verpixeln", "weich"};
    frage_dialog::Frage f{
        .titel = sprache::tr("Endgültig schwärzen?"),
        .text = sprache::trn("{0} Bereich wird geschwärzt. Text, Bilder, Linien und Kommentare darunter werden "
                             "entfernt, nicht nur überdeckt.|{0} Bereiche werden geschwärzt. Text, Bilder, Linien und "
                             "Kommentare darunter werden entfernt, nicht nur überdeckt.",
                             flaechen, {flaechen}),
        .bestaetigen = sprache::tr("Schwärzen"),
        .schluessel = QStringLiteral("bestaetigen_ok"),
        .name = QStringLiteral("schwaerzen_frage"),
        .zweite = sprache::tr("Seite als Bild (sicherste Methode)"),
        .zweiteSchluessel = QStringLiteral("schwaerzen_bild"),
    };
    // Called with the finished dialog frame to add its own content. It captures only the holder,
    // since the surrounding function may have returned by then.
    f.inhalt = [gruppe](QDialog* dialog, QVBoxLayout* layout) {
        layout->addWidget(new QLabel(sprache::tr("Aussehen der Fläche"), dialog));
        auto* leiste = new QWidget(dialog);
        leiste->setObjectName(QStringLiteral("schwaerzen_darstellung"));
        auto* reihe = new QHBoxLayout(leiste);
        reihe->setContentsMargins(0, 0, 0, 0);
        reihe->setSpacing(0);
        auto* knoepfe = new QButtonGroup(leiste);
        knoepfe->setExclusive(true);
        const QString titel[] = {sprache::tr("Schwarz"), sprache::tr("Verpixeln"), sprache::tr("Weichzeichnen")};
        for (int i = 0; i < 3; ++i) {
            auto* k = new QPushButton(titel[i], leiste);
            k->setObjectName(QStringLiteral("schwaerzen_darstellung_") + QLatin1String(aussehen[i]));
            k->setCheckable(true);
            // The first button starts checked and the group is exclusive, so one appearance is
            // chosen from the start.
            k->setChecked(i == 0);
            knoepfe->addButton(k, i);
            reihe->addWidget(k);
        }
        layout->addWidget(leiste);
        auto* hinweis = new QLabel(sprache::tr("Der Inhalt wird trotzdem entfernt. Darüber liegt ein grobes Bild der "
                                               "Stelle, damit sichtbar bleibt, dass dort etwas stand."),
                                   dialog);
        hinweis->setObjectName(QStringLiteral("schwaerzen_darstellung_hinweis"));
        hinweis->setWordWrap(true);
        hinweis->setVisible(false);
        layout->addWidget(hinweis);
        // The hint describes the pixelated and blurred covers, so it stays hidden for id 0, the
        // black one.
        QObject::connect(knoepfe, &QButtonGroup::idClicked, hinweis, [hinweis](int id) { hinweis->setVisible(id != 0); });
        *gruppe = knoepfe;
    };
    // Turns the dialog's answer into the choice: cancelling gives none, the second button asks for
    // pages as pictures, and otherwise only the marked areas are cut.
    return frage_dialog::waehlen(kontext, f).then([gruppe](frage_dialog::Antwort a) -> std::optional<SchwaerzWahl> {
        if (a == frage_dialog::Antwort::abbrechen)
            return std::nullopt;
        // The buttons go with the dialog; the choice is read before it is deleted.
        const int id = *gruppe ? std::max(0, (*gruppe)->checkedId()) : 0;
        // The checked id is -1 when no button is checked; that and a deleted group both fall back
        // to 0, the black cover, so the index stays within the list.
        return SchwaerzWahl{a == frage_dialog::Antwort::zweite, QString::fromLatin1(aussehen[id])};
    });
}

// A redaction mark over one found rectangle.
AnmerkungPtr schwaerzMarke(const PdfRechteck& r) {
    // The two points are opposite corners, upper left and lower right, in PDF coordinates where y
    // grows upwards.
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2.0});
}

// The message after redacting: the areas and pages, and what the user must
// know beyond a plain success.
QString schwaerzMeldung(const SchwaerzErgebnis& e, int flaechen) {
    // Two plurals are nested, because areas and pages vary independently: 3 areas on one page give
    // "3 Bereiche auf 1 Seite geschwärzt".
    QString text = sprache::trn("{0} Bereich auf {1} geschwärzt|{0} Bereiche auf {1} geschwärzt", flaechen,
                                {flaechen, sprache::trn("{0} Seite|{0} Seiten", e.seiten.size(), {e.seiten.size()})});
    // What the cut could not take out is only covered: the user must hear of
    // it, not read a plain success.
    if (e.verblieben > 0)
        text += QStringLiteral(" – ") +
                sprache::trn("{0} Inhalt ließ sich nicht entfernen und liegt nur "
                             "verdeckt; schwärzen Sie diese Seite als Bild.|{0} "
                             "Inhalte ließen sich nicht entfernen und liegen nur "
                             "verdeckt; schwärzen Sie diese Seiten als Bild.",
                             e.verblieben, {e.verblieben});
    // Pages that had to become pictures are named, with why.
    if (!e.alsBild.isEmpty()) {
        // Page indexes start at 0 and the user counts from 1, so the indexes 0 and 2 are shown as
        // "1, 3".
        QStringList nummern;
        for (int i : e.alsBild)
            nummern.append(QString::number(i + 1));
        text += QStringLiteral(" – ") +
                sprache::trn("Seite {0} wurde als Bild geschwärzt: ihr Inhalt "
                             "(z. B. eingebettete Bilder, Verläufe, Type-3-Schrift "
                             "oder Zeichenabstände) ließ sich nicht unverändert "
                             "neu schreiben.|Seiten {0} wurden als Bild "
                             "geschwärzt: ihr Inhalt (z. B. eingebettete Bilder, "
                             "Verläufe, Type-3-Schrift oder Zeichenabstände) ließ "
                             "sich nicht unverändert neu schreiben.",
                             nummern.size(), {nummern.join(QStringLiteral(", "))});
    }
    return text;
}

// Applies the marks. Pages turned into pictures on request get their text
// back through recognition, so the redacted file can still be searched and
// read aloud; the recogniser is released on every path.
zukunft::Ablauf<void> schwaerzenLauf(EditorKontext* k, QPointer<QWidget> selbst, std::shared_ptr<PdfBearbeitung> b,
                                     SchwaerzWahl w, int flaechen, std::shared_ptr<bool> fertig) {
    // The marks are applied before recognition is even considered, so a failure there cannot undo
    // the redaction.
    QFuture<SchwaerzErgebnis> anwenden = schwaerzen_bearbeitung::schwaerzenAnwenden(*b, w.alsBild, w.aussehen);
    const SchwaerzErgebnis e = co_await zukunft::warten(anwenden);
    // Recognition needs pages made into pictures at the user's request, at least one redacted page
    // and an available recogniser. Both hooks are tested for being set before one is called, as
    // calling an empty function would throw or crash.
    const bool erkennen = w.alsBild && !e.seiten.isEmpty() && ocr::texterkennungErstellen &&
                          ocr::texterkennungVorhanden && ocr::texterkennungVorhanden();
    const std::shared_ptr<TextErkenner> erkenner = erkennen ? ocr::texterkennungErstellen() : nullptr;
    if (erkenner) {
        // The lambda copies the model and the recogniser pointer, so both last as long as the
        // recognition. mitFreigabe wraps the whole run in order to release the recogniser at its
        // end.
        QFuture<void> erkannt = dokument_erkennung::mitFreigabe(erkenner, [=] {
            return QFuture<void>(dokument_erkennung::seitenErkennen(b, e.seiten, erkenner, [k, selbst](int i, int n) {
                if (selbst && !k->endet())
                    k->_meldung(sprache::tr("Texterkennung Seite {0} von {1} …", {i, n}));
            }));
        });
        try {
            co_await zukunft::warten(erkannt);
        } catch (...) {
            // The marks are applied either way: the overlays and the shown
            // pages follow before the failure is reported.
            if (selbst && !k->endet())
                k->_aendern([] {});
            // Passing the exception on leaves fertig false, so the caller gets false although the
            // areas are already redacted.
            throw;
        }
    }
    *fertig = true;
    // The success flag is set before this check: the redaction counts as done even if the editor
    // has closed meanwhile.
    if (!selbst)
        co_return;
    // The marks are gone from the model: the overlays and the shown pages
    // follow.
    QFuture<void> ansicht = k->_aendern([] {});
    // The message is given without waiting for the view to be rebuilt, while the run itself ends
    // only when the view has followed.
    k->_meldung(schwaerzMeldung(e, flaechen));
    co_await zukunft::warten(ansicht);
}

}  // namespace

// Yields true only when the redaction ran to its end. Missing rights, no marks, a cancelled
// question, a failed run and a closed editor before the start all give false, so a caller may
// carry on only after true.
QFuture<bool> EditorSchwaerzen::_schwaerzenAnwenden(bool fragen) {
    // Marks are comments, but applying them rewrites the pages' content.
    if (!_k._aendernErlaubt())
        return QtFuture::makeReadyFuture(false);
    // Counted before the run, since the marks are gone from the model afterwards and the final
    // message still needs the number.
    const int flaechen = _k._vorgemerkteSchwaerzungen();
    if (flaechen == 0) {
        _k._meldung(sprache::tr("Nichts vorgemerkt. Mit dem Werkzeug \"Schwärzen\" Bereiche aufziehen oder in der "
                                "Suche \"Treffer schwärzen\" wählen."));
        return QtFuture::makeReadyFuture(false);
    }
    // Without the question a finished future with the default choice takes its place, so both
    // cases go through the same continuation.
    QFuture<std::optional<SchwaerzWahl>> wahl =
        fragen ? schwaerzenFragen(_k.dialogEltern(), flaechen)
               : QtFuture::makeReadyFuture(std::optional(SchwaerzWahl{}));
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    EditorKontext* k = &_k;
    // The continuation is tied to the editor's widget. If the widget is destroyed first, Qt
    // cancels the chain, and the handler at the end turns that into false.
    return wahl
        .then(_k.dialogEltern(),
              [k, selbst, bearbeitung, flaechen](std::optional<SchwaerzWahl> w) -> QFuture<bool> {
                  if (!selbst || !w)
                      return QtFuture::makeReadyFuture(false);
                  auto fertig = std::make_shared<bool>(false);
                  // Both must agree: the busy step has to report success, and the redaction must
                  // have set its own flag. The flag alone tells that the coroutine got to its end.
                  return k
                      ->_ausfuehren([=]() -> QFuture<void> {
                          return schwaerzenLauf(k, selbst, bearbeitung, *w, flaechen, fertig);
                      })
                      .then([fertig](bool ok) { return ok && *fertig; });
              })
        .unwrap()
        .onCanceled([] { return false; });
}

// Only marks areas and removes nothing; the marks are carried out later by _schwaerzenAnwenden.
// The dialog's choice goes to the pattern search under the busy rule, and the hits return as
// rectangles keyed by page index.
QFuture<void> EditorSchwaerzen::_musterSchwaerzen() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    return schuetzen_dialoge::musterSchwaerzenDialog(_k.dialogEltern())
        .then(_k.dialogEltern(),
              [this, selbst, bearbeitung](std::optional<MusterWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  // The model's own pages: the shown document may still be
                  // rendering an older list, and marks belong to the model's.
                  QList<MusterSeite> seiten;
                  // Each page is passed with the handle of its own document, because the entries
                  // may come from different files. Page numbers start at 1 there and the search
                  // takes them from 0, so page 5 is passed as 4. The position in this list is the
                  // key under which the hits come back.
                  for (const SeitenEintragPtr& s : bearbeitung->eintraege())
                      seiten.append({s->seite->dokument()->handle(), s->seite->nummer() - 1});
                  // A snapshot taken before the search starts; it is compared with the model's
                  // list afterwards, because hits are tied to positions and not to the pages
                  // themselves.
                  const Seitenliste liste = bearbeitung->seitenliste();
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          // The search's continuation is sent to the application's thread, where
                          // the model and the message bar may be used.
                          return schwaerzen_muster::musterSuchen(seiten, wahl->muster, wahl->begriff, wahl->regulaer)
                              .then(QCoreApplication::instance(), [this, selbst, bearbeitung, liste](MusterErgebnis e) {
                                  if (!selbst)
                                      return;
                                  // Hits without a rectangle leave nothing to mark, so they are
                                  // reported like no hits at all.
                                  if (e.treffer == 0 || e.flaechen.isEmpty()) {
                                      _k._meldung(sprache::tr("Keine Treffer gefunden"));
                                      return;
                                  }
                                  // Pages changed while searching: the rectangles would land
                                  // on other pages.
                                  if (bearbeitung->seitenliste() != liste) {
                                      _k._meldung(sprache::tr(
                                          "Die Seiten haben sich während der Suche geändert, bitte erneut suchen"));
                                      return;
                                  }
                                  const int zahl = bearbeitung->seitenzahl();
                                  // All marks go into a single change step. If that step fails,
                                  // the success message is left out.
                                  if (zukunft::gescheitert(_k._aendern([&] {
                                          // One mark is made for each rectangle, and keys beyond
                                          // the last page are passed over.
                                          for (auto it = e.flaechen.cbegin(); it != e.flaechen.cend(); ++it)
                                              if (it.key() < zahl)
                                                  for (const PdfRechteck& r : it.value())
                                                      anmerkungs_bearbeitung::anmerkungHinzufuegen(
                                                          *bearbeitung, it.key(), schwaerzMarke(r));
                                      })))
                                      return;
                                  // Counts hits and pages, not marks: a hit that covers two
                                  // rectangles gets two marks but is counted as the search
                                  // reported it.
                                  _k._meldung(sprache::trn("{0} Treffer auf {1} zum Schwärzen vorgemerkt|{0} Treffer auf {1} zum Schwärzen vorgemerkt",
                                                           e.treffer, {e.treffer, sprache::trn("{0} Seite|{0} Seiten", e.flaechen.size(), {e.flaechen.size()})}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

}  // namespace velmor
