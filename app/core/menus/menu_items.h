// The items of a menu list: plain items, separators, sub-menus, commands,
// macro commands, view commands and owner-drawn commands. Each item adds
// itself to a Windows menu, greys and checks itself from the command
// tables, copies and compares itself, and has an archive form.
#pragma once

#include <cstdint>
#include <string>

#include "archive.h"
#include "platform/win_types.h"

namespace app {

class AMenuList;

// Record types (archive codes) of the menu classes.
inline constexpr uint16_t kRecMenuList = 513;
inline constexpr uint16_t kRecSubMenu = 514;
inline constexpr uint16_t kRecMenuItem = 515;
inline constexpr uint16_t kRecMenuSeparator = 516;
inline constexpr uint16_t kRecMenuCommand = 517;
inline constexpr uint16_t kRecMacroCommand = 518;
inline constexpr uint16_t kRecViewCommand = 519;
inline constexpr uint16_t kRecOwnerDrawCommand = 520;

// Sub-menu kinds (the value of a sub-menu).
inline constexpr uint32_t kSubMenuViews = 799;
inline constexpr uint32_t kSubMenuMacros = 851;
inline constexpr uint32_t kSubMenuWindow = 857;
inline constexpr uint32_t kSubMenuFile = 859;
inline constexpr uint32_t kSubMenuSelection = 867;
inline constexpr uint32_t kSubMenuExchangeFlow = 869;

inline constexpr uint32_t kCmdSeparator = 940;
inline constexpr uint32_t kCmdFirstMacro = 5700;
inline constexpr uint32_t kCmdFirstView = 4701;
inline constexpr uint32_t kCmdMacroPlaceholder = 2008;
inline constexpr uint32_t kCmdMoreMacros = 5956;

class AMenuItem : public AArchivable {
public:
    AMenuItem(std::string name, uint32_t value) : name_(std::move(name)), value_(value) {}
    AMenuItem(const AMenuItem&) = default;
    ~AMenuItem() override = default;

    uint16_t ArchiveCode() const override { return RecordType(); }
    int SerializeGeneral(AArchive& a) const override { return Write(a); }
    // The fields after the record type.
    virtual int Write(AArchive& a) const;
    virtual uint16_t RecordType() const { return kRecMenuItem; }
    virtual AMenuItem* Clone() const { return new AMenuItem(*this); }
    // Whether the other item differs (value, name and the class's fields).
    virtual bool Differs(const AMenuItem& other) const;
    // Copies the other item's fields when they differ (same class only).
    virtual void Assign(const AMenuItem& other);
    virtual int UpdateSubMenuStates(int /*start*/) { return 0; }
    // Check mark and grey state of the item at a position of the menu.
    virtual void UpdateMenuState(HMENU menu, int position);
    virtual bool IsEnabled() const { return false; }
    virtual bool IsChecked() const { return false; }
    virtual void AppendTo(HMENU menu);
    virtual void DestroySubMenu() {}

    uint32_t GetValue() const { return value_; }
    void SetValue(uint32_t value) { value_ = value; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

protected:
    std::string name_;
    uint32_t value_;
};

class AMenuSeparator : public AMenuItem {
public:
    explicit AMenuSeparator(std::string name = {}) : AMenuItem(std::move(name), kCmdSeparator) {}
    uint16_t RecordType() const override { return kRecMenuSeparator; }
    AMenuItem* Clone() const override { return new AMenuSeparator(*this); }
    bool IsEnabled() const override { return true; }
    void AppendTo(HMENU menu) override;
};

class ASubMenu : public AMenuItem {
public:
    // Takes the sub-list (a new empty one when null).
    ASubMenu(std::string name, uint32_t value, AMenuList* list = nullptr);
    ASubMenu(const ASubMenu& other);
    ~ASubMenu() override;
    int Write(AArchive& a) const override;
    uint16_t RecordType() const override { return kRecSubMenu; }
    AMenuItem* Clone() const override { return new ASubMenu(*this); }
    bool Differs(const AMenuItem& other) const override;
    void Assign(const AMenuItem& other) override;
    int UpdateSubMenuStates(int start) override;
    void UpdateMenuState(HMENU menu, int position) override;
    bool IsEnabled() const override;
    void AppendTo(HMENU menu) override;
    void DestroySubMenu() override;
    AMenuList* List() const { return list_; }
    // Replaces the sub-list (taken).
    void SetList(AMenuList* list);

private:
    void FillViews();
    void FillMacros();
    AMenuList* list_;
};

class AMenuCommand : public AMenuItem {
public:
    AMenuCommand(std::string name, uint32_t value, uint16_t key = 0) : AMenuItem(std::move(name), value), key_(key) {}
    int Write(AArchive& a) const override;
    uint16_t RecordType() const override { return kRecMenuCommand; }
    AMenuItem* Clone() const override { return new AMenuCommand(*this); }
    bool Differs(const AMenuItem& other) const override;
    void Assign(const AMenuItem& other) override;
    bool IsEnabled() const override;
    bool IsChecked() const override;
    void AppendTo(HMENU menu) override;
    uint16_t Key() const { return key_; }

protected:
    // The text a few commands show instead of their name, with the key
    // their name shows after a tab.
    std::string Label() const;
    uint16_t key_;

private:
    std::string LabelText() const;
};

class AMacroCommand : public AMenuCommand {
public:
    // Value 5700 + index; an empty name is the macro's name; a function key
    // adds a tab and the key's name.
    AMacroCommand(int16_t macro, std::string name, uint16_t key = 0);
    int Write(AArchive& a) const override;
    uint16_t RecordType() const override { return kRecMacroCommand; }
    AMenuItem* Clone() const override { return new AMacroCommand(*this); }
    bool Differs(const AMenuItem& other) const override;
    void Assign(const AMenuItem& other) override;
    bool IsEnabled() const override;
    bool IsChecked() const override { return false; }
    void AppendTo(HMENU menu) override;
    int16_t Macro() const { return macro_; }
    void SetMacro(int16_t macro) { macro_ = macro; }

private:
    friend AArchivable* ReadMacroCommand(AArchive&);
    AMacroCommand() : AMenuCommand({}, kCmdFirstMacro), macro_(0) {}
    int16_t macro_;
};

class AViewCommand : public AMenuCommand {
public:
    AViewCommand(std::string view, std::string display, uint16_t key = 0);
    int Write(AArchive& a) const override;
    uint16_t RecordType() const override { return kRecViewCommand; }
    AMenuItem* Clone() const override { return new AViewCommand(*this); }
    bool Differs(const AMenuItem& other) const override;
    void Assign(const AMenuItem& other) override;
    bool IsEnabled() const override { return true; }
    bool IsChecked() const override;
    void AppendTo(HMENU menu) override;
    const std::string& View() const { return view_; }

private:
    friend AArchivable* ReadViewCommand(AArchive&);
    AViewCommand() : AMenuCommand({}, kCmdFirstView) {}
    std::string view_;
};

class AOwnerDrawCommand : public AMenuCommand {
public:
    AOwnerDrawCommand(std::string name, uint32_t value, uint16_t key, uint32_t data, bool newColumn)
        : AMenuCommand(std::move(name), value, key), data_(data), newColumn_(newColumn) {}
    int Write(AArchive& a) const override;
    uint16_t RecordType() const override { return kRecOwnerDrawCommand; }
    AMenuItem* Clone() const override { return new AOwnerDrawCommand(*this); }
    bool Differs(const AMenuItem& other) const override;
    void Assign(const AMenuItem& other) override;
    bool IsEnabled() const override;
    bool IsChecked() const override { return false; }
    void AppendTo(HMENU menu) override;

private:
    uint32_t data_;
    bool newColumn_;
};

// Registers the readers of the menu record types 513 to 520 with the archive.
void MenuRegisterArchiveClasses();

}  // namespace app
