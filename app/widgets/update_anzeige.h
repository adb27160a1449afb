#pragma once
// What the program shows of the version check: the control that fetches a
// newer version or opens its download address (UpdateAktion), the card of
// the start page that checks on its own at most every 20 hours
// (UpdateHinweis), and the part of the settings dialog's update section
// that checks on request (UpdateBereich).

#include "data/update/version.h"

#include <QFrame>
#include <QFuture>
#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class UpdateAktion : public QWidget {
    Q_OBJECT
public:
    UpdateAktion(const UpdateInfo& info, QWidget* parent = nullptr);

    // The operations it uses, replaceable by tests.
    static std::function<QFuture<bool>()> moeglich;
    static std::function<QFuture<QString>(const UpdateInfo&, std::function<void(double)>)> laden;
    // Opens the download address in the browser.
    static std::function<void(const QUrl&)> oeffnen;

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _laden();

    UpdateInfo _info;
    std::optional<bool> _moeglich;
    std::optional<double> _fortschritt;
    std::optional<QString> _meldungVorlage;
    QVariantList _meldungWerte;
    QPushButton* _jetzt = nullptr;
    QPushButton* _download = nullptr;
    QProgressBar* _balken = nullptr;
    QLabel* _balkenText = nullptr;
    QLabel* _meldung = nullptr;
};

// The start page's card; it takes no space unless a newer version exists.
class UpdateHinweis : public QFrame {
    Q_OBJECT
public:
    explicit UpdateHinweis(QWidget* parent = nullptr);

    // The check it runs, by default version::nachUpdateSehen.
    static std::function<QFuture<std::optional<UpdateInfo>>()> pruefen;

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _zeigen(const UpdateInfo& info);

    std::optional<UpdateInfo> _info;
    QLabel* _titel = nullptr;
    QLabel* _hinweis = nullptr;
    QVBoxLayout* _spalte = nullptr;
};

// The settings dialog's check on request: the button, the result line,
// the note and the control for a newer version.
class UpdateBereich : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBereich(QWidget* parent = nullptr);

    // The check it runs, by default version::updatePruefen.
    static std::function<QFuture<UpdatePruefung>()> pruefen;

signals:
    // A check succeeded and its time is stored.
    void geprueft();

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _pruefen();

    bool _prueft = false;
    std::optional<UpdatePruefung> _ergebnis;
    QPushButton* _knopf = nullptr;
    QLabel* _ergebnisText = nullptr;
    QLabel* _hinweis = nullptr;
    QPointer<UpdateAktion> _aktion;
    QVBoxLayout* _spalte = nullptr;
};

}  // namespace velmor
