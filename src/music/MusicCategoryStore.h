/*
 * Adapts a TMusicLibrary to the IHyCategoryStore interface that the category tree works through.
 * Each override forwards to the library method of the same name, and the store holds the library
 * by reference, so the library must outlive the store. PictureKind is the only override that reads
 * a table cell itself. MoveCategory converts the tree's drop position to the library's enum with a
 * static cast, which maps the two enums by underlying value. MakeCategoryStore wraps the store in
 * a unique_ptr.
 */
#pragma once
// The music library as the category tree sees it. Binding a library to the
// tree (THySkinTreeView::Bind(library)) finds MakeCategoryStore below, so
// whoever binds a library includes this header.

#include "HyCategoryStore.h"
#include "MusicLibrary.h"

#include <memory>

class TMusicCategoryStore final : public IHyCategoryStore {
public:
    explicit TMusicCategoryStore(TMusicLibrary& library) : m_library(library) {}

    std::vector<int> TreeOrder() const override { return m_library.TreeOrder(); }
    bool IsCategory(int row) const override { return m_library.IsCategory(row); }
    int Parent(int row) const override { return m_library.Parent(row); }
    QString CategoryName(int row) const override { return m_library.CategoryName(row); }
    int SongCount(int row) const override { return m_library.SongCount(row); }
    // Reads the row's ccKind cell as a number. For example, the text "2" gives 2, while an empty
    // or non-numeric text makes toInt report failure and gives -1.
    int PictureKind(int row) const override {
        bool ok = false;
        const int kind = m_library.Categories()->Rows(row)->Cells(ccKind).Text().toInt(&ok);
        return ok ? kind : -1;
    }
    bool IsExpanded(int row) const override { return m_library.IsExpanded(row); }
    bool IsInSubtree(int row, int ancestor) const override {
        return m_library.IsInSubtree(row, ancestor);
    }

    void SetExpanded(int row, bool expanded) override { m_library.SetExpanded(row, expanded); }
    void UpdateCount(int row) override { m_library.UpdateCount(row); }
    int AddCategory(const QString& name, int context, bool asChild) override {
        return m_library.AddCategory(name, context, asChild);
    }
    bool RenameCategory(int row, const QString& name) override {
        return m_library.RenameCategory(row, name);
    }
    // The static_cast maps THyNodeDrop to TCategoryDrop by underlying value, so both enums must
    // list their positions with the same values.
    bool MoveCategory(int row, int target, THyNodeDrop drop) override {
        return m_library.MoveCategory(row, target, static_cast<TCategoryDrop>(drop));
    }
    bool DeleteCategory(int row) override { return m_library.DeleteCategory(row); }
    bool ClearCategory(int row) override { return m_library.ClearCategory(row); }

private:
    TMusicLibrary& m_library;
};

// The tree's store for a library; the tree owns it.
inline std::unique_ptr<IHyCategoryStore> MakeCategoryStore(TMusicLibrary* library) {
    // `library` is dereferenced without a check, so callers must pass a non-null pointer.
    return std::make_unique<TMusicCategoryStore>(*library);
}
