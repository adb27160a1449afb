#pragma once
// Saving from the editor and leaving it: the checks before a save (empty
// required fields, redaction areas still marked, signatures a rewrite
// breaks), writing the document over its file or under a new name,
// deciding whether the finished write leaves the document saved, and the
// question before unsaved changes are dropped.
//
// The family owns the leave guard: the navigator whose refused leave
// requests the editor answers.

#include "screens/editor/kontext.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <memory>

class QObject;

namespace velmor {

class EditorSpeichern : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // What a save notes when it starts writing: a change made while the
    // bytes are written keeps the document unsaved.
    struct SpeicherVermerk;
    std::shared_ptr<const SpeicherVermerk> _speicherVermerk() const;
    // Saves to the document's file, or asks where when it has none.
    QFuture<void> _speichern();
    QFuture<void> _speichernUnter();
    // The checks before every save; true = go on saving.
    QFuture<bool> _vorDemSpeichern();
    // Whether bytes about to be written over the opened file keep its
    // certification: a worker looks, and when the certification forbids
    // what they add, the user is asked. True = write them.
    QFuture<bool> _zertifizierungFragen(const QByteArray& neu);
    // Pages the file lacks (its page tree counts more than it holds)
    // cannot be written anew: the user is told which and why, and on
    // agreeing they leave the list before the save. True = go on saving.
    QFuture<bool> _unlesbareSeitenPruefen();
    // True when no required field is empty or the user saves anyway.
    QFuture<bool> _pflichtfelderPruefen();
    // The names of the empty required fields, each once, in page order.
    QStringList _leerePflichtfelder() const;
    // Redaction areas marked on all pages and not applied yet.
    int _vorgemerkteSchwaerzungen() const;
    // Marks saved what the document held at `vorher`, unless some kind of
    // content was left out of the written file.
    void _gespeichertMerken(const SpeicherVermerk& vorher, const QStringList& uebersprungen = {});
    // True when there is nothing unsaved or the user discards it.
    QFuture<bool> _verlassenErlaubt();
    // After the page holding the editor refused to be left: asks, and on
    // "Verwerfen" forgets the changes and leaves the page. Saves nothing.
    QFuture<void> _verlassenAbgelehnt();
    // Once the editor shows: answers the refused leave requests of the
    // navigator it now sits in (the frame calls it from its show event).
    void _verlassenWache();

private:
    // The navigator whose refused leave requests this editor answers.
    QPointer<QObject> _wacheNavigator;
};

}  // namespace velmor
