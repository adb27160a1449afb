#pragma once
// Bookmarks: the bookmark of an edited document (Lesezeichen), the two
// records in which outline entries and bookmark lines travel between the
// edit model, the readers, the outline writer and the tools, and the two
// generic operations on levelled lists (level smoothing, sorting among
// siblings).
//
// A bookmark targets a page of one of the edit model's engine documents, not
// an index of the edited document: its position is found anew each time, so
// that it follows its page through moves, deletions and rewrites. Engine
// documents are only named here (the model owns them); they compare by
// identity.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class QuellDokument;

// How a destination shows its page, kept so that a save writes back the
// kind of view and the numbers that were read. Positions in page space
// (from the left and lower edge of the page box); none where the
// destination leaves the value as it is (null).
struct LesezeichenSicht {
    // The view as read: /XYZ, /Fit, /FitH, /FitV, /FitR, /FitB, /FitBH or
    // /FitBV; empty for a place set here (/XYZ with a top, else /Fit).
    QByteArray art{};
    // Left edge of /XYZ, /FitV, /FitBV and /FitR.
    std::optional<double> links{};
    // The zoom of /XYZ as read (0, which keeps the viewer's zoom, too).
    std::optional<double> zoom{};
    // The right and lower edge of the area of /FitR (its top is the
    // entry's top).
    std::optional<double> rechts{};
    std::optional<double> unten{};

    bool operator==(const LesezeichenSicht&) const = default;
};

// How the outline shows an item, as read: its colour (/C, three
// components from 0 to 1) and its style (/F: 1 italic, 2 bold); none when
// the item leaves them to the viewer.
struct LesezeichenAussehen {
    std::optional<std::array<double, 3>> farbe{};
    std::optional<int> stil{};

    bool operator==(const LesezeichenAussehen&) const = default;
};

// One outline entry in transit. The readers give `seite` as the 1-based page
// number within the document they read; the outline writer takes it as the
// 0-based index of the page in the saved document.
struct LesezeichenEintrag {
    int ebene = 0;
    // Target y in page space; none = the page as a whole.
    std::optional<double> oben;
    int seite = 0;
    QString titel;
    // Set for an entry that leads to no page: its target entries in PDF
    // syntax, without references (a /Dest naming no page of the file, an
    // /A action such as a web address), written back as they are; empty
    // for an entry that only heads its children. `seite` then means nothing.
    std::optional<QByteArray> aktion{};
    // The item's children are shown folded (a negative /Count).
    bool geschlossen = false;
    // The kind of view of the target and its numbers beside `oben`.
    LesezeichenSicht sicht{};
    LesezeichenAussehen aussehen{};

    bool operator==(const LesezeichenEintrag&) const = default;
};

// One bookmark as a line of text for the bookmark tools.
struct LesezeichenZeile {
    int ebene = 0;
    // 1-based page in the edited document; none when the bookmark points to
    // no current page.
    std::optional<int> seite;
    QString titel;

    bool operator==(const LesezeichenZeile&) const = default;
};

// A page of an engine document: the document and its 1-based page number.
struct LesezeichenZiel {
    std::shared_ptr<const QuellDokument> dokument;
    int seitenNummer = 0;

    bool operator==(const LesezeichenZiel&) const = default;
};

// How positions on a page that took another's place relate to those on
// the page it replaced (page space): x' = x·faktor + dx, y' = y·faktor + dy.
// A crop moves the origin; a new page size scales and shifts the content.
struct LesezeichenLage {
    double faktor = 1;
    double dx = 0;
    double dy = 0;

    // This change followed by `danach`.
    LesezeichenLage dann(const LesezeichenLage& danach) const {
        return {faktor * danach.faktor, dx * danach.faktor + danach.dx, dy * danach.faktor + danach.dy};
    }
    double x(double w) const { return w * faktor + dx; }
    double y(double w) const { return w * faktor + dy; }

    bool operator==(const LesezeichenLage&) const = default;
};

class Lesezeichen;
using LesezeichenPtr = std::shared_ptr<const Lesezeichen>;

// What Lesezeichen::kopie changes; absent fields stay.
struct LesezeichenKopie {
    std::optional<int> ebene{};
    bool obenLoeschen = false;
    // A new target page: clears the replacement targets, keeps `oben`.
    std::optional<LesezeichenZiel> seite{};
    std::optional<QString> titel{};
};

// One bookmark of the edited document. Immutable; no value equality: two
// bookmarks are the same only when they are the same object.
class Lesezeichen {
public:
    Lesezeichen(QString titel, int ebene, LesezeichenZiel ziel, std::optional<double> oben = std::nullopt,
                QList<LesezeichenZiel> ersatzZiele = {}, std::optional<QByteArray> aktion = std::nullopt,
                bool geschlossen = false, LesezeichenSicht sicht = {}, LesezeichenAussehen aussehen = {});
    static LesezeichenPtr neu(QString titel, int ebene, LesezeichenZiel ziel,
                              std::optional<double> oben = std::nullopt,
                              std::optional<QByteArray> aktion = std::nullopt, bool geschlossen = false,
                              LesezeichenSicht sicht = {}, LesezeichenAussehen aussehen = {});

    const QString& titel() const { return _titel; }
    int ebene() const { return _ebene; }
    const std::shared_ptr<const QuellDokument>& dokument() const { return _ziel.dokument; }
    int seitenNummer() const { return _ziel.seitenNummer; }
    const LesezeichenZiel& ziel() const { return _ziel; }
    const std::optional<double>& oben() const { return _oben; }
    // Pages that now stand for the target after the model replaced it by a
    // rewritten page, oldest first.
    const QList<LesezeichenZiel>& ersatzZiele() const { return _ersatzZiele; }
    // A bookmark read from an outline item that leads to no page of its
    // document (LesezeichenEintrag::aktion): its target entries, kept so
    // that a save writes the item back. Its target names page 0, so it
    // points to no page; its replacement targets name page 0 of the
    // documents that took the place of its document's pages
    // (lesezeichen_bearbeitung::zeichenErsetzen). A new target page (kopie)
    // drops them.
    const std::optional<QByteArray>& aktion() const { return _aktion; }
    // Read from a folded outline item; written back folded.
    bool geschlossen() const { return _geschlossen; }
    // The kind of view and its numbers as read; they go with `oben`
    // (obenLoeschen).
    const LesezeichenSicht& sicht() const { return _sicht; }
    // Colour and style as read; every copy keeps them.
    const LesezeichenAussehen& aussehen() const { return _aussehen; }

    // Whether the page is the target or one of the replacement targets.
    bool zeigtAuf(const LesezeichenZiel& seite) const;
    // How `oben` and the numbers of `sicht` move onto that page: none for
    // the target itself, else the change recorded with the first
    // replacement target that is this page.
    LesezeichenLage lageAuf(const LesezeichenZiel& seite) const;
    // A copy with the page appended to the replacement targets, the
    // positions moved onto it by `lage` (from the first target's).
    LesezeichenPtr mitErsatz(const LesezeichenZiel& seite, const LesezeichenLage& lage = {}) const;
    LesezeichenPtr kopie(const LesezeichenKopie& aenderung) const;

    bool operator==(const Lesezeichen&) const = delete;

private:
    QString _titel;
    int _ebene;
    LesezeichenZiel _ziel;
    std::optional<double> _oben;
    QList<LesezeichenZiel> _ersatzZiele;
    // One for each replacement target.
    QList<LesezeichenLage> _ersatzLagen;
    std::optional<QByteArray> _aktion;
    bool _geschlossen;
    LesezeichenSicht _sicht;
    LesezeichenAussehen _aussehen;
};

namespace lesezeichen {

// Clamps each item's level to 0 .. previous level + 1 (the first to 0, a
// negative one to 0). Items whose level is valid stay the very items; the
// others are replaced by `mitEbene(item, level)`.
template <typename T, typename Ebene, typename MitEbene>
QList<T> ebenenGlaetten(const QList<T>& eintraege, Ebene ebene, MitEbene mitEbene) {
    QList<T> ergebnis;
    ergebnis.reserve(eintraege.size());
    int vorige = -1;
    for (const T& eintrag : eintraege) {
        const int alt = ebene(eintrag);
        const int neu = std::clamp(alt, 0, vorige + 1);
        ergebnis.append(neu == alt ? eintrag : mitEbene(eintrag, neu));
        vorige = neu;
    }
    return ergebnis;
}

// Reads the flat list as a tree (an item is a child of the nearest earlier
// item with a lower level), sorts every group of siblings with `vergleich`
// (negative, zero, positive; equal siblings keep their order) and writes the
// tree back depth first, each item followed by its descendants.
template <typename T, typename Ebene, typename Vergleich>
QList<T> geschwisterSortieren(const QList<T>& eintraege, Ebene ebene, Vergleich vergleich) {
    // Nodes index into `eintraege`; node 0 is the root of level −1.
    struct Knoten {
        qsizetype eintrag = -1;
        int ebene = -1;
        std::vector<qsizetype> kinder;
    };
    std::vector<Knoten> knoten(1);
    knoten.reserve(static_cast<size_t>(eintraege.size()) + 1);
    std::vector<qsizetype> stapel{0};
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const int e = ebene(eintraege[i]);
        while (stapel.size() > 1 && knoten[static_cast<size_t>(stapel.back())].ebene >= e)
            stapel.pop_back();
        const auto nummer = static_cast<qsizetype>(knoten.size());
        knoten.push_back({i, e, {}});
        knoten[static_cast<size_t>(stapel.back())].kinder.push_back(nummer);
        stapel.push_back(nummer);
    }
    QList<T> ergebnis;
    ergebnis.reserve(eintraege.size());
    // Depth first without recursion, so a deep list cannot exhaust the stack.
    std::vector<std::pair<qsizetype, size_t>> weg{{0, 0}};
    for (Knoten& k : knoten)
        std::stable_sort(k.kinder.begin(), k.kinder.end(), [&](qsizetype a, qsizetype b) {
            return vergleich(eintraege[knoten[static_cast<size_t>(a)].eintrag],
                             eintraege[knoten[static_cast<size_t>(b)].eintrag]) < 0;
        });
    while (!weg.empty()) {
        auto& [nummer, naechstes] = weg.back();
        const Knoten& k = knoten[static_cast<size_t>(nummer)];
        if (naechstes >= k.kinder.size()) {
            weg.pop_back();
            continue;
        }
        const qsizetype kind = k.kinder[naechstes++];
        ergebnis.append(eintraege[knoten[static_cast<size_t>(kind)].eintrag]);
        weg.push_back({kind, 0});
    }
    return ergebnis;
}

}  // namespace lesezeichen
}  // namespace velmor
