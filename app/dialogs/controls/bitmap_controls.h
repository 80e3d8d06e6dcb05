// Owner-drawn controls that show a bitmap with a caption per item: a combo
// (line styles and the like) and a multi-column list (pictures to choose).
#pragma once

#include <string>

#include "list_controls.h"

// The item data of both bitmap controls: a bitmap of the language bundle
// and a caption; deleting the item frees both.
class ABitmapItem {
public:
    ABitmapItem(UINT bitmapId, const char* caption);
    virtual ~ABitmapItem();
    ABitmapItem(const ABitmapItem&) = delete;
    ABitmapItem& operator=(const ABitmapItem&) = delete;
    HBITMAP Bitmap() const { return bitmap_; }
    SIZE Size() const;
    const std::string& Caption() const { return caption_; }

private:
    HBITMAP bitmap_ = nullptr;
    std::string caption_;
};

class ABitmapCombo : public AComboBox {
public:
    // Adds the item; its index, or CB_ERR.
    LRESULT AddItem(UINT bitmapId, const char* caption);
    virtual void DrawItem(const DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    virtual void DeleteItem(const DELETEITEMSTRUCT* item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int m_nItemHeight = 0;
    int m_nMaxBitmapHeight = 0;
};

class ABitmapList : public CListBox {
public:
    LRESULT AddItem(UINT bitmapId, const char* caption);
    virtual void DrawItem(const DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    virtual void DeleteItem(const DELETEITEMSTRUCT* item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int m_nColumnWidth = 0;
    int m_nItemHeight = 0;
    int m_nMaxBitmapWidth = 0;
    int m_nMaxBitmapHeight = 0;
};
