// What the film and thumbnail groups share: a lookup filter that is both the group's initial and
// terminal filter, fed its table by a picture on input 1, and the loading of tables from the
// resource bundle.
#pragma once

#include <memory>
#include <string>

#include "Linux/PrismelPicture.h"
#include "PrismelFilterGroup.h"
#include "PrismelLookupFilter.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace prismel {

// The name that stands for "no film": the identity table.
inline constexpr const char* kPrismelIdentityTableName = "LKUP.png";
// The base of the black-and-white films.
inline constexpr const char* kPrismelMonochromeTableName = "LKUP_BW.png";

class PrismelLookupTableGroup : public PrismelFilterGroup {
public:
    // The table picture feeding input 1 of the lookup filter.
    const PrismelPicturePtr& lookupImageSource() const { return lookupImageSource_; }
    const std::shared_ptr<PrismelLookupFilter>& lookupFilter() const { return lookupFilter_; }
    // The table the group looks colours up in, as it was uploaded (for a group that mixes two
    // tables, the blend at the current strength, computed when asked).
    virtual const ardeno::Bitmap& lookupTable() const { return lookupTable_; }

    // A table from the resource bundle by its file name, or an imported look's from the user's
    // looks folder by its film name. A missing or unreadable table is an error naming it.
    static ardeno::Expected<ardeno::Bitmap> loadLookupTable(const std::string& name);

protected:
    PrismelLookupTableGroup() = default;
    // Uploads the table, makes a lookup filter, sends the table to its input 1 once and makes the
    // filter the group's only initial and terminal filter. It is not listed as a member, so forced
    // sizing sent to the group does not reach it: the lookup runs at its input's size.
    // A given lookup filter (one with its own shader) is used in place of a plain one.
    void useLookupTable(const ardeno::Bitmap& table, std::shared_ptr<PrismelLookupFilter> filter = nullptr);
    // The same with a base table the film table is mixed from by the filter's strength; the
    // filter must have been made with a base-table shader.
    void useLookupTables(const ardeno::Bitmap& base, const ardeno::Bitmap& film,
                         std::shared_ptr<PrismelLookupFilter> filter);

    PrismelPicturePtr lookupImageSource_;
    std::shared_ptr<PrismelLookupFilter> lookupFilter_;
    ardeno::Bitmap lookupTable_;
};

}  // namespace prismel
