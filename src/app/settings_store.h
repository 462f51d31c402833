// The per-user settings store: search settings, window state and bounds, recent files, the last
// file and two pane sizes under "Software/Velmora/8/file", and the formula collection under
// "Software/Velmora/8/functions". Read once at start-up, written once when the main window closes:
// the layout, the formula collection and the settings together, in one write.
//
// The store is an INI file (UTF-8) read and written through QSettings. QSettings makes the first
// part of a key path the section, so every value sits in the section [Software] under names such
// as Velmora\8\file\alfa; the value names themselves are kept exactly. Integers are decimal
// text, Booleans 0 or 1 (any other integer reads True), the three number texts use the session's
// DecimalSep. A value that is missing, of another type or unparsable takes its default.
// QSettings makes the text of a write, in a private folder beside the store; that file is read
// back, found whole and holding the program's values, before its bytes replace the store through
// the core's checked writer, so a failed write (a full disk, a file-size limit, a read-only store,
// a lock a stopped program keeps, a lock file that is no lock) keeps the old store whole and says
// why.
#pragma once

#include <QString>
#include <cstdint>

#include "data/session.h"
#include "data/settings_rules.h"

namespace velmora {

// Pane sizes kept with the layout. The window applies them after LoadLayoutSettings and hands the
// current ones to SaveLayoutSettings.
struct LayoutSettings {
    int panelWidth = 0;         // "Panel": width of the left result pane Panel5
    int stringGrid2Height = 0;  // "StringGrid2.Height"
    // False when the store has no file key (first run): the window then keeps its design sizes.
    // The two sizes above hold the computed defaults either way.
    bool fromStore = false;
};

// Whether the store at `path` may be read: a regular file, or nothing there yet. Anything else (a
// FIFO would hold the reader for good, a device never ends) reads as an empty store.
bool IsSettingsFile(const QString& path);

class SettingsStore {
  public:
    // The store file; the default is "Velmora/Velmora 8.conf" (named after the application title)
    // in the user's configuration folder, $XDG_CONFIG_HOME or ~/.config. Tests pass a file in a
    // temporary folder. Missing folders are created on the first write.
    explicit SettingsStore(QString iniPath = DefaultPath());
    static QString DefaultPath();
    const QString& Path() const { return path_; }

    // Defaults that depend on the window are computed from the sizes passed in (the window's
    // design size while it is being created). Counts are brought into range so that nothing
    // later indexes or sizes by them: "ilosc" 0..11, "liczba_user" 5..405, "threadcount"
    // 1..256, "ZeroB_Index" 0..9 (MinCoefValue is set from it). Every other value outside its
    // range reads as missing and takes its default: "alfa" in (0, 1), "Test_procent" in (0, 1),
    // "dokladnosc" 0..6, "l_sek" 0..31622399 (365 days 23:59:59), "Search_Type" 0..2,
    // "VIF_Value" in (0, 10000], "state" 0..3, "zakres_search" -1, 2 or 5, window and pane sizes
    // above 0. A recent file or "Last_File" of another type reads as empty.
    LayoutSettings LoadLayoutSettings(Session& s, int windowWidth, int panel13Height) const;
    void LoadSettings(Session& s, int windowWidth, int windowHeight) const;
    void LoadUserFunctions(Session& s) const;

    // Each is one write of the store and throws UserError when the store cannot be written.
    void SaveLayoutSettings(const Session& s, const LayoutSettings& layout) const;
    void SaveUserFunctions(const Session& s) const;
    void SaveUserFunctions(const UserFunctionCollection& uf) const;
    void SaveSettings(const Session& s) const;
    // The settings, with the layout and the formula collection where given, saved together or
    // not at all.
    void SaveAll(const Session& s, const LayoutSettings* layout,
                 const UserFunctionCollection* functions) const;

  private:
    QString path_;
};

}  // namespace velmora
