#pragma once
// The comments tab of the side panel: every comment of the document grouped
// by page, the system's own annotations and those of other programs, each
// with its replies, under the export buttons and a filter bar that narrows
// the list by kind, author and review status. The list changes nothing
// itself: every choice goes to the editor through the callbacks it was
// given, and the editor hands it the new page list after a change.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/pdf_bearbeitung.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

class QToolButton;

namespace velmor {

class NachladeListe;

// A filter of the comment list: up to three criteria, each either unset or
// a value the comment must match exactly.
class KommentarFilter {
public:
    KommentarFilter() = default;
    KommentarFilter(std::optional<QString> art, std::optional<QString> autor, std::optional<KommentarStatus> status)
        : _art(std::move(art)), _autor(std::move(autor)), _status(status) {}

    // A kind label as the list shows it (translated).
    const std::optional<QString>& art() const { return _art; }
    // An author as stored, untrimmed.
    const std::optional<QString>& autor() const { return _autor; }
    const std::optional<KommentarStatus>& status() const { return _status; }

    bool aktiv() const { return _art || _autor || _status; }
    bool passt(const QString& art, const QString& autor, KommentarStatus status) const;

    // Each given function yields the new value of its criterion (so a
    // criterion can be cleared); a criterion without one keeps its value.
    struct Aenderung {
        std::function<std::optional<QString>()> art;
        std::function<std::optional<QString>()> autor;
        std::function<std::optional<KommentarStatus>()> status;
    };
    KommentarFilter mit(const Aenderung& aenderung) const;

    bool operator==(const KommentarFilter&) const = default;

private:
    std::optional<QString> _art;
    std::optional<QString> _autor;
    std::optional<KommentarStatus> _status;
};

// The annotation a comment menu acts on: one of the system's own or one of
// another program.
using KommentarObjekt = std::variant<AnmerkungPtr, FremdeAnmerkungPtr>;

// What the editor hands the comment list on every build of its panel.
struct KommentarListenDaten {
    QList<SeitenEintragPtr> seiten;
    // "csv", "pdf", "zusammenfassung", "xfdf" or "messwerte".
    std::function<void(const QString&)> kommentareExportieren;
    // Go to an own annotation (0-based page) and select it.
    std::function<void(int, const AnmerkungPtr&)> zuAnmerkung;
    std::function<void(int)> zuSeite;
    // (0-based page, annotation, menu id): "antworten", "status:" followed
    // by a PDF state name, and for foreign comments "text" and "loeschen".
    std::function<void(int, const KommentarObjekt&, const QString&)> kommentarAktion;
};

// The matches of one page: own annotations and foreign ones not removed,
// each with its index in the page's own or foreign list, in page order.
struct PassendeKommentare {
    QList<std::pair<int, AnmerkungPtr>> eigene;
    QList<std::pair<int, FremdeAnmerkungPtr>> fremde;
    int anzahl() const { return static_cast<int>(eigene.size() + fremde.size()); }
};

class KommentarListe : public QWidget {
    Q_OBJECT
public:
    explicit KommentarListe(QWidget* parent = nullptr);
    ~KommentarListe() override;

    void setzen(KommentarListenDaten daten);
    const KommentarFilter& filter() const { return _filter; }
    void filterSetzen(const KommentarFilter& filter);

    // The kind label of an own annotation, translated.
    static QString artText(const Anmerkung& a);
    static PassendeKommentare passend(const SeitenEintrag& seite, const KommentarFilter& filter);
    // The subtitle of an own or foreign row: its parts joined by " · ".
    static QString untertitel(const Anmerkung& a);
    static QString untertitel(const FremdeAnmerkung& f);

signals:
    void filterGeaendert(const KommentarFilter& filter);

protected:
    void changeEvent(QEvent* ereignis) override;
    void hideEvent(QHideEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;

private:
    // One row of the list, made when it scrolls near.
    struct Zeile {
        enum class Typ { knoepfe, filter, kopf, eigen, fremd, antwort, keinTreffer };
        Typ typ;
        int seite = 0;
        int index = 0;
        // A page's head: its comments; the export buttons: 1 with the
        // button for measurements.
        int anzahl = 0;
        Antwort antwort{};
        // The annotation the row shows, held so that the row is known
        // again in a new page list.
        std::shared_ptr<const void> objekt{};
        bool gleich(const Zeile& o) const {
            return typ == o.typ && seite == o.seite && index == o.index && anzahl == o.anzahl &&
                   objekt == o.objekt && antwort == o.antwort;
        }
    };
    // The kinds, authors and statuses of the listed comments, each in order
    // of first appearance: what the filter bar offers.
    struct FilterWerte {
        QStringList arten;
        QStringList autoren;
        QList<KommentarStatus> status;
        bool operator==(const FilterWerte&) const = default;
    };
    FilterWerte _filterWerteLesen() const;
    // With `ganz`, every row is made anew; otherwise the rows built already
    // that show the same as before stay.
    void _aufbauen(bool ganz = true);
    QWidget* _bauen(int i);
    QWidget* _exportKnoepfe(bool messung);
    QWidget* _filterLeiste();
    QToolButton* _menue(int seite, KommentarObjekt objekt, bool fremd, const QString& schluessel);

    KommentarListenDaten _daten;
    KommentarFilter _filter;
    bool _gebaut = false;
    // The filter was reset while hidden; the rows are rebuilt on show.
    bool _veraltet = false;
    QList<Zeile> _zeilen;
    FilterWerte _filterWerte;
    // The icons of the rows by colour and the menu buttons' dots: each
    // painted once while the theme stays.
    QHash<QRgb, QIcon> _symbole;
    QIcon _punkte;
    NachladeListe* _liste = nullptr;
    QWidget* _leer = nullptr;
};

}  // namespace velmor
