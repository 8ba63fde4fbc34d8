/*
 * Checks the instance's dsound lock through its table slots, including a try from another thread.
 * Also checks the doubly linked object list that list_append and list_unlink keep in the
 * instance's first and last fields and in each object's next and prev links.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "instance.h"
#include "locks.h"
#include "object.h"

namespace {

// Tries the lock on a new thread and waits for the answer, 1 when the lock is held. On success (0)
// the lock is released on that same thread, so the caller sees it free again.
uint32_t trylock_elsewhere(vyn_instance *inst) {
    return std::async(std::launch::async, [inst] {
               const uint32_t got = vyn_api_of(inst)->dsound_trylock(inst);
               if (got == 0) vyn_api_of(inst)->dsound_unlock(inst);
               return got;
           }).get();
}

TEST(DsoundLockSlots, TryReportsBusyAndFree) {
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    const vyn_api *api = vyn_api_of(inst);
    EXPECT_EQ(trylock_elsewhere(inst), 0u);
    api->dsound_lock(inst);
    EXPECT_EQ(trylock_elsewhere(inst), 1u);
    EXPECT_EQ(api->dsound_trylock(inst), 1u);  // not re-entrant
    api->dsound_unlock(inst);
    // The lock is free after the unlock above, so this try takes it and the next line releases it.
    EXPECT_EQ(api->dsound_trylock(inst), 0u);
    api->dsound_unlock(inst);
    EXPECT_EQ(trylock_elsewhere(inst), 0u);
    // trylock counts a null instance as busy, and lock and unlock ignore it.
    EXPECT_EQ(api->dsound_trylock(nullptr), 1u);
    api->dsound_lock(nullptr);
    api->dsound_unlock(nullptr);
    api->destroy(inst);
}

std::vector<vyn_object *> forward(vyn_instance *inst) {
    std::vector<vyn_object *> order;
    for (vyn_object *o = inst->first; o != nullptr; o = o->next) order.push_back(o);
    return order;
}

std::vector<vyn_object *> backward(vyn_instance *inst) {
    std::vector<vyn_object *> order;
    // Inserting at the front restores forward order, so both walks compare against one expected
    // vector.
    for (vyn_object *o = inst->last; o != nullptr; o = o->prev) order.insert(order.begin(), o);
    return order;
}

struct UnlinkCase {
    const char *name;
    size_t removed;
};

TEST(ObjectList, UnlinkKeepsTheOthersInOrder) {
    for (const UnlinkCase c : {UnlinkCase{"first", 0}, {"middle", 2}, {"last", 4}}) {
        // A value-initialised instance is enough here: its list starts empty, with both ends null.
        vyn_instance inst{};
        vyn_object objects[5]{};
        for (auto &o : objects) list_append(&inst, &o);
        // Removing the first, a middle or the last object must repair the neighbours' links and
        // both end pointers.
        list_unlink(&inst, &objects[c.removed]);
        std::vector<vyn_object *> expected;
        for (size_t i = 0; i < 5; ++i)
            if (i != c.removed) expected.push_back(&objects[i]);
        EXPECT_EQ(forward(&inst), expected) << c.name;
        EXPECT_EQ(backward(&inst), expected) << c.name;
    }
}

TEST(ObjectList, LastUnlinkEmptiesBothEnds) {
    vyn_instance inst{};
    vyn_object only{};
    list_append(&inst, &only);
    EXPECT_EQ(inst.first, &only);
    EXPECT_EQ(inst.last, &only);
    list_unlink(&inst, &only);
    EXPECT_EQ(inst.first, nullptr);
    EXPECT_EQ(inst.last, nullptr);
}

}  // namespace
