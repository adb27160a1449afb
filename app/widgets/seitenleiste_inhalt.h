#pragma once
// The outline tab of the side panel: the table of contents the document
// model builds from the bookmarks or, failing those, from headings it
// detects in the page text. The tab changes nothing itself; every choice
// goes to the editor through the callbacks it was given. While the model
// works on a new outline, the tab goes on showing the last one it had.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/struktur/inhalt.h"

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace velmor {

class NachladeListe;
class ListenZeile;

// What the editor hands the outline tab on every build of its panel.
struct InhaltsTabDaten {
    // The outline to show; a new future keeps the old outline shown until
    // it completes.
    QFuture<Inhalt> inhalt;
    // The page list (some tools need to know whether there are highlights).
    QList<SeitenEintragPtr> seiten;
    // 1-based page the viewer shows.
    int aktuelleSeite = 0;
    std::function<void(const InhaltsEintrag&)> zuInhalt;
    // (action id, the row's entry): "umbenennen", "hierher", "einruecken",
    // "ausruecken", "hoch", "runter", "loeschen".
    std::function<void(const QString&, const InhaltsEintrag&)> lesezeichenAktion;
    std::function<void()> lesezeichenNeu;
    std::function<void()> ueberschriftenUebernehmen;
    // A tool id of the bookmark tools menu.
    std::function<void(const QString&)> lesezeichenMehr;
};

class SeitenleisteInhalt : public QWidget {
    Q_OBJECT
public:
    explicit SeitenleisteInhalt(QWidget* parent = nullptr);
    ~SeitenleisteInhalt() override;

    void setzen(InhaltsTabDaten daten);

    // The bookmark tools in menu order; an empty id stands for a divider.
    struct Werkzeug {
        QString id;
        QString titel;  // German
    };
    static const QList<Werkzeug>& werkzeuge();
    // Whether the tool `id` can be chosen for this outline.
    static bool werkzeugAktiv(const QString& id, const Inhalt& inhalt, bool hatHervorhebungen);
    // The entries of a bookmark row's menu, in order; empty id = divider.
    static const QList<Werkzeug>& lesezeichenAktionen();

    // Left indent of an entry row at `ebene`.
    static int einzug(int ebene) { return 12 + 14 * ebene; }

    // The outline shown now (none before the first result or after an error).
    const std::optional<Inhalt>& gezeigt() const { return _letztes; }

signals:
    // A result or an error of the outline future has been taken over.
    void ergebnisGezeigt();

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _ergebnis(QFuture<Inhalt> f);
    void _aufbauen();
    void _texteSetzen();
    void _farbenSetzen();
    QWidget* _zeile(int i);
    QToolButton* _lesezeichenMenue(int i);
    void _werkzeugMenueFuellen(QMenu* menue);
    bool _hatHervorhebungen() const;

    InhaltsTabDaten _daten;
    std::optional<Inhalt> _letztes;
    std::optional<QString> _fehler;
    quint64 _generation = 0;

    QWidget* _laden = nullptr;
    QLabel* _fehlerHinweis = nullptr;
    QWidget* _knoepfe = nullptr;
    QToolButton* _neu = nullptr;
    QToolButton* _uebernehmen = nullptr;
    QToolButton* _mehr = nullptr;
    QLabel* _notiz = nullptr;
    NachladeListe* _liste = nullptr;
    QLabel* _leer = nullptr;
    // The dots of the rows' menu buttons, painted once while the theme
    // stays.
    QIcon _punkte;
};

}  // namespace velmor
