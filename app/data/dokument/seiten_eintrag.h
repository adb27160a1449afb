#pragma once
// One page of an open document as the edit model holds it, and the page
// list those entries make up.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/messbereich.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/speicher_dienste.h"
#include "data/dokument/seiten_zusatz.h"
#include "data/erkennung/ocr.h"
#include "data/formular/formular.h"
#include "data/seitentext/seiten_text.h"
#include "data/seitentext/text_aenderung.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmor {

class SeitenEintrag;
using SeitenEintragPtr = std::shared_ptr<const SeitenEintrag>;

// The fields of a page entry, in their order.
struct SeitenEintragsFelder {
    // The engine page this entry shows, with the rotation the user gave it.
    QuellSeitePtr seite;
    // Page label; none = no label.
    std::optional<QString> beschriftung;
    // The system's own annotations, redaction marks not yet applied included.
    QList<AnmerkungPtr> anmerkungen;
    // Annotations of other programs.
    QList<FremdeAnmerkungPtr> fremde;
    // Recognised lines; none until recognition ran for the page.
    std::optional<QList<OcrZeile>> ocr;
    QList<FormFeldZeiger> felder;
    // Pending edits of existing page text.
    QList<TextAenderungPtr> texte;
    // Headers, footers, watermarks and backgrounds to stamp on save.
    QList<SeitenZusatz> zusaetze;
    QList<Messbereich> messbereiche;
    // New text blocks placed on the page.
    QList<SeitenTextPtr> seitenTexte;
    // The annotations and fields the file has on this page are still being
    // read after the open (AnmerkungsNachlese): the lists above hold only
    // what was added since, and the file's go before them once read.
    bool anmerkungenAusstehend = false;
};

// What SeitenEintrag::mit replaces; an absent field keeps the entry's own.
struct SeitenEintragsAenderung {
    QuellSeitePtr seite{};
    std::optional<QList<AnmerkungPtr>> anmerkungen{};
    std::optional<QList<OcrZeile>> ocr{};
    std::optional<QList<FormFeldZeiger>> felder{};
    std::optional<QList<TextAenderungPtr>> texte{};
    std::optional<QList<SeitenZusatz>> zusaetze{};
    std::optional<QList<Messbereich>> messbereiche{};
    std::optional<QList<SeitenTextPtr>> seitenTexte{};
};

// One page of the document. Never changed in place: an edit builds a new
// entry and a new page list, and entries are shared between the current
// list and the lists on the undo and redo stacks.
class SeitenEintrag : public SeitenEintragsFelder {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    static SeitenEintragPtr neu(SeitenEintragsFelder felder);
    SeitenEintrag(Zugang, SeitenEintragsFelder felder);
    SeitenEintrag(const SeitenEintrag&) = delete;
    SeitenEintrag& operator=(const SeitenEintrag&) = delete;

    // A copy with the given fields replaced; `beschriftung` and `fremde`
    // are always kept.
    SeitenEintragPtr mit(const SeitenEintragsAenderung& aenderung) const;
    // A copy with other foreign annotations.
    SeitenEintragPtr mitFremden(QList<FremdeAnmerkungPtr> fremde) const;
    // A copy with another page label (none removes it).
    SeitenEintragPtr mitBeschriftung(std::optional<QString> beschriftung) const;

    // Own annotations plus foreign ones not marked removed.
    int kommentare() const;
    // The scale of the measuring area that applies at the point, or none.
    std::optional<double> massstabBei(const PdfPunkt& punkt) const;
};

// A page list; compared by identity (the saved state is a list object).
using Seitenliste = std::shared_ptr<const QList<SeitenEintragPtr>>;

// A copy of the list with the entry at the index replaced.
QList<SeitenEintragPtr> mitEintrag(QList<SeitenEintragPtr> liste, int seite, SeitenEintragPtr eintrag);

namespace seiten_eintrag {

// The position of the very object in the list, or -1.
template <typename Ptr>
qsizetype stelle(const QList<Ptr>& liste, const Ptr& gesucht) {
    for (qsizetype i = 0; i < liste.size(); ++i)
        if (liste[i] == gesucht)
            return i;
    return -1;
}

// The page list with the items of each key appended to that page through
// `anhaengen(entry, items)`; keys outside the list are ignored, and so are
// empty lists unless `auchLeere`.
template <typename T, typename Anhaengen>
QList<SeitenEintragPtr> angehaengt(QList<SeitenEintragPtr> liste, const QMap<int, QList<T>>& karte,
                                   Anhaengen anhaengen, bool auchLeere = false) {
    for (auto it = karte.begin(); it != karte.end(); ++it)
        if (it.key() >= 0 && it.key() < liste.size() && (auchLeere || !it.value().isEmpty()))
            liste[it.key()] = anhaengen(*liste[it.key()], it.value());
    return liste;
}

}  // namespace seiten_eintrag

// The page of a source a page stands for, and how the size changes made
// since moved and scaled its content and annotations. A page the engine
// wrote anew into a document of its own still stands for the page it was
// written from, so that a save takes its link targets and structure from
// there.
struct QuellUrsprung {
    QuellDokumentPtr dokument;
    int nummer = 0;
    // None while the annotations stand where the source has them.
    std::optional<SeitenSkalierung> groesse = std::nullopt;
    // Where the page's visible box begins, measured from where the corner
    // of the source page's visible box now stands: a crop moves it, a size
    // change puts the box at the origin.
    PdfPunkt versatz{};
    // The page's content was cut (a redaction) or replaced by a picture of
    // it: it still is that page, the one links, named destinations and the
    // open action of the source lead to, but nothing of the source page's
    // structure comes back onto it.
    bool nurZiel = false;
    // After a size change, made about the page's visible box.
    QuellUrsprung nachGroesse(const GroessenAnpassung& g) const;
    // After a crop to `box`, given from the visible box's corner.
    QuellUrsprung nachZuschnitt(const PdfRechteck& box) const;
};

}  // namespace velmor
