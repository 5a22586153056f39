// What the parts of the main window (lists, transport, picture, graph, search, map)
// use of the window itself: the state and session they share, the player, and the
// few steps that only the window can take because they change every part at once.
#pragma once

#include <cstdint>

class QString;

namespace corvid {

class CComProgDLG;
class CMainViewModel;
class CPlayer;
class CViewerSession;
class IUserNotice;
struct PlaybackSnapshot;

class IMainWindowHost {
public:
    virtual CMainViewModel& ViewModel() = 0;
    virtual CViewerSession& Session() = 0;
    virtual CPlayer& Player() = 0;
    // The player's snapshot on screen now.
    virtual const PlaybackSnapshot& Shown() const = 0;
    virtual IUserNotice& Notice() = 0;
    virtual const QString& Title() const = 0;
    // Runs a command as its button or menu item does.
    virtual void OnCommand(int control) = 0;
    // Runs the job set up in `progress` under it, the window counting as busy meanwhile
    // (a card removal waits for the job): the progress dialog's result.
    virtual int RunUnderProgress(CComProgDLG& progress) = 0;
    // Reads recording `index` of the list shown and plays it, in place of the one
    // playing if any; false when it could not be read (a recording that was playing
    // is closed then).
    virtual bool OpenRecording(uint16_t index) = 0;

protected:
    ~IMainWindowHost() = default;
};

} // namespace corvid
