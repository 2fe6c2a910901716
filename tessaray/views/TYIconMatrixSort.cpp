// The name order of the icon matrices, apart from the viewer's own sort-key
// codes (the two name the key type alike).
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileRep.h"

#include <algorithm>
#include <vector>

namespace tessaray {

std::vector<platform::Ref<TYFileRep>> repsSortedByName(std::vector<platform::Ref<TYFileRep>> reps) {
    std::stable_sort(
        reps.begin(), reps.end(),
        [](const platform::Ref<TYFileRep>& a, const platform::Ref<TYFileRep>& b) { return compareItem(a, b, 1) < 0; });
    return reps;
}

}   // namespace tessaray
