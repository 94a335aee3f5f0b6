#pragma once

// A scope guard over an owner's object pointer: made with the pointer's address it
// is armed, and when it ends while still armed it deletes the object (through its
// virtual destructor) and clears the owner's pointer. Code that has handed the
// object over to its owner disarms it first. A null pointer is left alone.
template <typename T>
class CAutoDelete
{
public:
    explicit CAutoDelete(T** pointer) : mPointer(pointer), mArmed(pointer != nullptr) {}
    CAutoDelete(const CAutoDelete&) = delete;
    CAutoDelete& operator=(const CAutoDelete&) = delete;
    ~CAutoDelete()
    {
        if (mArmed && *mPointer) {
            delete *mPointer;
            *mPointer = nullptr;
        }
    }

    void Disarm() { mArmed = false; }
    bool IsArmed() const { return mArmed; }

private:
    T** mPointer;
    bool mArmed;
};
