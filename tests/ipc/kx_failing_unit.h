#ifndef KAVEX_TESTS_IPC_KX_FAILING_UNIT_H
#define KAVEX_TESTS_IPC_KX_FAILING_UNIT_H

#include "ipc/kx_ddp_unit.h"

// A reply unit that takes the first `room` fields and refuses every later
// one, as a unit that cannot hold more would.
class KxFailingUnit : public kavex::ipc::KxDdpUnit {
public:
    explicit KxFailingUnit(int room) : m_room(room) {}
    bool AddInt32(uint32_t value) override { return Take() && KxDdpUnit::AddInt32(value); }
    bool AddBool(bool value) override { return Take() && KxDdpUnit::AddInt32(value ? 1 : 0); }
    bool AddString(const std::string& value) override { return Take() && KxDdpUnit::AddString(value); }

private:
    bool Take() { return m_room-- > 0; }
    int m_room;
};

#endif
