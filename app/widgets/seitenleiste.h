#pragma once
// The side panel at the left of an editor's reading view: a tab bar with
// the page thumbnails, the outline, the comments and (when the document has
// any) the layers, and a close button beside it. The panel keeps no state
// of its own beyond the chosen tab: the editor hands it the page list, the
// current page and the layers with setzen() after every change, and the
// panel reports each choice through the editor's callbacks.
//
// The outline and comments tabs are widgets of their own that the editor
// puts in with tabEinsetzen(); until then their tab is not shown. Given as
// a function, a tab's widget is built when the tab is first chosen: most
// readers never open those tabs, and a document's open should not pay for
// them.
//
// Element keys: the tabs "leiste_seiten", "leiste_inhalt",
// "leiste_kommentare", "leiste_ebenen"; "leiste_schliessen"; the pages list
// "leiste_seitenliste" with one cell per page in view, "leiste_seite_" + i
// (its rotate buttons "leiste_links_drehen_" + i and "leiste_rechts_drehen_"
// + i, its comment counter "leiste_zaehler_" + i); in the layers tab
// "ebenen_alle" and "ebene_" + name.

#include "data/dokument/pdf_bearbeitung.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmor {

class LeistenSeitenListe;
class LeistenEbenen;

struct SeitenleistenDaten {
    // Widest column of the pages tab; none: one column as wide as the panel.
    std::optional<double> vorschauBreite;
    std::function<void(int index, bool imUhrzeigersinn)> drehen;
    // Secondary click or long press on a thumbnail (window coordinates).
    std::function<void(int index, const QPoint& fenster)> seitenMenue;
    QList<EbenenEintrag> ebenen;
    // One layer by name, or with none every layer.
    std::function<void(const std::optional<QString>& name, bool sichtbar)> ebeneUmschalten;
    QList<SeitenEintragPtr> seiten;
    // 1-based; 0 when the viewer knows no current page.
    int aktuelleSeite = 0;
    std::function<void(int index)> zuSeite;
    std::function<void()> schliessen;
};

namespace seitenleiste {

// The columns of the pages tab for a panel `breite` pixels wide: the width
// less 10 pixels on either side, divided by the column width, at least 1;
// one column when there is no column width.
int spalten(double breite, std::optional<double> vorschauBreite);

// The sum of the pages' comments (own annotations and foreign ones not
// removed), shown on the comments tab.
int kommentarSumme(const QList<SeitenEintragPtr>& seiten);

// The small pill with a comment icon and a number that sits on a
// thumbnail whose page has comments.
class Zaehler : public QWidget {
    Q_OBJECT
public:
    explicit Zaehler(int anzahl, QWidget* parent = nullptr);
    void setzen(int anzahl);
    int anzahl() const { return _anzahl; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    int _anzahl = 0;
};

// A tab of the panel: an icon and a one-line label that never wraps and
// shrinks with an ellipsis; optionally a count badge on the icon.
class Reiter : public QAbstractButton {
    Q_OBJECT
public:
    Reiter(const QString& schluessel, QWidget* parent);
    void setzeAbzeichen(int anzahl);
    int abzeichen() const { return _abzeichen; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    int _abzeichen = 0;
};

}  // namespace seitenleiste

class Seitenleiste : public QWidget {
    Q_OBJECT
public:
    enum class Tab { seiten, inhalt, kommentare, ebenen };

    explicit Seitenleiste(QWidget* parent = nullptr);
    ~Seitenleiste() override;

    void setzen(SeitenleistenDaten daten);
    const SeitenleistenDaten& daten() const { return _daten; }

    // Puts in the widget of the outline or comments tab (the panel owns it
    // from then on; a second call replaces and deletes the first widget).
    void tabEinsetzen(Tab tab, QWidget* inhalt);
    // The same, the widget built by `bauen` once the tab is first chosen.
    void tabEinsetzen(Tab tab, std::function<QWidget*()> bauen);
    // Null while the tab's widget is not built.
    QWidget* tabInhalt(Tab tab) const;

    // The tabs shown now, in order; the chosen one.
    QList<Tab> tabs() const;
    Tab gewaehlt() const { return _gewaehlt; }
    void waehlen(Tab tab);

    LeistenSeitenListe* seitenListe() const { return _seitenListe; }

signals:
    // Another tab was chosen.
    void gewaehltGeaendert();

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _tabsAktualisieren();
    void _texteSetzen();

    SeitenleistenDaten _daten;
    QString _textStand;
    Tab _gewaehlt = Tab::seiten;
    QWidget* _kopf = nullptr;
    seitenleiste::Reiter* _reiter[4] = {};
    QToolButton* _schliessen = nullptr;
    QStackedWidget* _stapel = nullptr;
    QPointer<QWidget> _inhalte[4];
    std::function<QWidget*()> _bauer[4];  // of a tab whose widget is not built yet
    LeistenSeitenListe* _seitenListe = nullptr;
    LeistenEbenen* _ebenen = nullptr;
};

}  // namespace velmor
