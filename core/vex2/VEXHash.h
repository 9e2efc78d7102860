// Hash functions, the chained hash table and the least-recently-used hash cache on which the engine's
// tables and caches are built.
//
// The table has a fixed, power-of-two bucket count; the first entry of each bucket lives inside the
// bucket, so that short chains need no allocation. Every entry also sits on one recency list (newest to
// oldest): adding or re-adding a key makes it the newest, and the cache forgets from the oldest end.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <new>

// Jenkins' one-at-a-time hash with its final mix, over code units of any width. The result is never 0
// for a non-empty input (0 is replaced by 0xFFFFFFFF), so that 0 can stand for "not hashed yet" in the
// string records' hint word.
inline vex_uint32 VEXHashOneAtATimeStep(vex_uint32 h, vex_uint32 unit)
{
	h += unit;
	h += h << 10;
	return h ^ (h >> 6);
}
inline vex_uint32 VEXHashOneAtATimeFinish(vex_uint32 h)
{
	h += h << 3;
	h ^= h >> 11;
	h += h << 15;
	return h ? h : 0xFFFFFFFFu;
}
template <typename UnitT>
inline vex_uint32 VEXHashOneAtATime(const UnitT *units, vex_size count)
{
	vex_uint32 h = 0;
	for (vex_size i = 0; i < count; i++) h = VEXHashOneAtATimeStep(h, static_cast<vex_uint32>(units[i]));
	return VEXHashOneAtATimeFinish(h);
}
// The same over the units before the first 0, in one pass.
template <typename UnitT>
inline vex_uint32 VEXHashOneAtATimeTerminated(const UnitT *units)
{
	vex_uint32 h = 0;
	for (; *units; units++) h = VEXHashOneAtATimeStep(h, static_cast<vex_uint32>(*units));
	return VEXHashOneAtATimeFinish(h);
}

// The hash of a UTF-16 text; 0 for the empty text.
inline vex_uint32 VEXHashUnits(const vex_char *text, vex_size count)
{
	if (!text || count == 0) return 0;
	return VEXHashOneAtATime(text, count);
}

// Hash functor: tVEXHashFunc<Key>::Hash(key) gives the 32-bit hash of a key. Specialised for strings
// (VEXString.h) and for pointers (below); other key types bring their own functor.
template <typename KeyT>
class tVEXHashFunc;

template <>
class tVEXHashFunc<void *>
{
public:
	static vex_uint32 Hash(const void *key)
	{
		// All bytes of the address: on a 64-bit system the upper half tells objects of distinct arenas apart.
		return VEXHashOneAtATime(reinterpret_cast<const vex_uint8 *>(&key), sizeof(key));
	}
};

template <>
class tVEXHashFunc<tVEXString>
{
public:
	// 0 for the empty string; never 0 otherwise.
	static vex_uint32 Hash(const tVEXString &key)
	{
		return VEXHashUnits(key.c_str(), static_cast<vex_size>(key.GetLen()));
	}
};

// The value type of tables that only hold keys (the global string map).
struct tVEXEmptyClass
{
};

template <typename KeyT, typename ValueT, typename HashFuncT = tVEXHashFunc<KeyT>, vex_int HashSize = 64>
class tVEXHashTable
{
	static_assert(HashSize > 0 && (HashSize & (HashSize - 1)) == 0, "the bucket count must be a power of two");

public:
	enum : vex_uint32 {
		EntryInUse = 1,   // the entry holds a key and a value
		EntryEmbedded = 2 // the entry is the first place of its bucket (never deleted)
	};

	class element
	{
		friend class tVEXHashTable;

	public:
		element() {}
		~element() {}
		element(const element &) = delete;
		element &operator=(const element &) = delete;

		vex_uint32 GetHash() const { return Hash; }
		vex_uint32 GetFlags() const { return Flags; }
		bool IsInUse() const { return (Flags & EntryInUse) != 0; }
		bool IsEmbedded() const { return (Flags & EntryEmbedded) != 0; }
		const KeyT &GetKey() const { return Key; }
		ValueT &GetValue() { return Value; }
		const ValueT &GetValue() const { return Value; }
		// Recency list: the next newer entry (null for the newest) and the next older one.
		element *GetNewer() const { return Newer; }
		element *GetOlder() const { return Older; }

	private:
		vex_uint32 Hash = 0;
		vex_uint32 Flags = 0;
		// Constructed only while the entry is in use.
		union {
			KeyT Key;
		};
		union {
			ValueT Value;
		};
		element *ChainPrev = nullptr;
		element *ChainNext = nullptr;
		element *Newer = nullptr;
		element *Older = nullptr;
	};

	tVEXHashTable() { InternalInit(); }
	~tVEXHashTable() { ReleaseAll(); }
	tVEXHashTable(const tVEXHashTable &) = delete;
	tVEXHashTable &operator=(const tVEXHashTable &) = delete;

	static constexpr vex_int GetBucketCount() { return HashSize; }
	vex_size GetCount() const { return Count; }
	element *GetNewest() const { return Newest; }
	element *GetOldest() const { return Oldest; }

	// The entry for key (hashed as h), or null. Compares the hash before the key.
	element *FindWithHash(const KeyT &key, vex_uint32 h) const
	{
		element *bucket = const_cast<element *>(&Buckets[h & (HashSize - 1)]);
		if (bucket->IsInUse() && bucket->Hash == h && bucket->Key == key) return bucket;
		for (element *e = bucket->ChainNext; e; e = e->ChainNext)
			if (e->Hash == h && e->Key == key) return e;
		return nullptr;
	}
	element *Find(const KeyT &key) const { return FindWithHash(key, HashFuncT::Hash(key)); }

	// A lookup that counts as a use: the entry found becomes the newest.
	element *FindAndTouchWithHash(const KeyT &key, vex_uint32 h)
	{
		element *e = FindWithHash(key, h);
		if (e) MakeNewest(e);
		return e;
	}
	element *FindAndTouch(const KeyT &key) { return FindAndTouchWithHash(key, HashFuncT::Hash(key)); }

	// Adds key with value. An existing key keeps its entry, takes the new value and becomes the newest.
	element *AddWithHash(const KeyT &key, vex_uint32 h, const ValueT &value = ValueT())
	{
		element *bucket = &Buckets[h & (HashSize - 1)];
		element *found = nullptr;
		for (element *e = bucket->ChainNext; e; e = e->ChainNext)
			if (e->Hash == h && e->Key == key) {
				found = e;
				break;
			}
		if (!found && bucket->IsInUse() && bucket->Hash == h && bucket->Key == key) found = bucket;
		if (found) {
			found->Value = value;
			MakeNewest(found);
			return found;
		}

		element *e;
		if (bucket->IsInUse()) {
			e = new element;
			e->Flags = 0;
			new (&e->Key) KeyT(key);
			try {
				new (&e->Value) ValueT(value);
			} catch (...) {
				e->Key.~KeyT();
				delete e;
				throw;
			}
			e->Flags = EntryInUse;
			e->Hash = h;
			// First entry of the chain, right after the embedded one.
			e->ChainPrev = bucket;
			e->ChainNext = bucket->ChainNext;
			if (bucket->ChainNext) bucket->ChainNext->ChainPrev = e;
			bucket->ChainNext = e;
		} else {
			e = bucket;
			new (&e->Key) KeyT(key);
			try {
				new (&e->Value) ValueT(value);
			} catch (...) {
				e->Key.~KeyT();
				throw;
			}
			e->Hash = h;
			e->Flags |= EntryInUse;
			e->ChainPrev = nullptr;
		}
		LinkNewest(e);
		Count++;
		return e;
	}
	element *Add(const KeyT &key, const ValueT &value = ValueT())
	{
		return AddWithHash(key, HashFuncT::Hash(key), value);
	}

	// Removes the entry of key; whether there was one.
	bool DeleteWithHash(const KeyT &key, vex_uint32 h)
	{
		element *e = FindWithHash(key, h);
		if (!e) return false;
		Remove(e);
		return true;
	}
	bool Delete(const KeyT &key) { return DeleteWithHash(key, HashFuncT::Hash(key)); }

	// Removes up to n entries from the oldest end; returns the number removed.
	vex_int DropOldest(vex_int n)
	{
		vex_int removed = 0;
		while (n > 0 && Oldest) {
			Remove(Oldest);
			n--;
			removed++;
		}
		return removed;
	}

	// Makes an entry of this table the newest of the recency list.
	void MakeNewest(element *e)
	{
		if (e == Newest) return;
		Unlink(e);
		LinkNewest(e);
	}

	void Clear() { InternalClear(); }

	// Removes every entry (releasing keys and values) and starts afresh.
	void InternalClear()
	{
		ReleaseAll();
		InternalInit();
	}

	// Sets every bucket and the recency list to empty (nothing is released).
	void InternalInit()
	{
		for (vex_int i = 0; i < HashSize; i++) {
			element &b = Buckets[i];
			b.Hash = 0;
			b.Flags = EntryEmbedded;
			b.ChainPrev = b.ChainNext = nullptr;
			b.Newer = b.Older = nullptr;
		}
		Count = 0;
		Newest = Oldest = nullptr;
	}

private:
	void LinkNewest(element *e)
	{
		e->Newer = nullptr;
		e->Older = Newest;
		if (Newest) Newest->Newer = e;
		Newest = e;
		if (!Oldest) Oldest = e;
	}

	void Unlink(element *e)
	{
		if (e->Newer) e->Newer->Older = e->Older;
		else Newest = e->Older;
		if (e->Older) e->Older->Newer = e->Newer;
		else Oldest = e->Newer;
		e->Newer = e->Older = nullptr;
	}

	// Takes one entry out of the table. The key and value are destroyed after the entry has left every
	// list, so that a destructor that reaches this table again finds it consistent.
	void Remove(element *e)
	{
		Count--;
		Unlink(e);
		e->Flags &= ~EntryInUse;
		if (e->IsEmbedded()) {
			DestroyContents(e);
		} else {
			e->ChainPrev->ChainNext = e->ChainNext;
			if (e->ChainNext) e->ChainNext->ChainPrev = e->ChainPrev;
			DestroyContents(e);
			delete e;
		}
	}

	static void DestroyContents(element *e)
	{
		e->Value.~ValueT();
		e->Key.~KeyT();
	}

	void ReleaseAll()
	{
		while (Oldest) Remove(Oldest);
	}

	element Buckets[HashSize];
	vex_size Count = 0;
	element *Newest = nullptr;
	element *Oldest = nullptr;
};

// A hash table that keeps at most MaxCount entries: after an add, the least recently used entries are
// forgotten until the count is within the limit again.
template <typename KeyT, typename ValueT, typename HashFuncT = tVEXHashFunc<KeyT>, vex_int HashSize = 64>
class tVEXHashCache : public tVEXHashTable<KeyT, ValueT, HashFuncT, HashSize>
{
	using inherited = tVEXHashTable<KeyT, ValueT, HashFuncT, HashSize>;

public:
	using element = typename inherited::element;

	explicit tVEXHashCache(vex_size maxCount) : MaxCount(maxCount) {}

	vex_size GetMaxCount() const { return MaxCount; }

	// Lowering the limit forgets the excess at once.
	void SetMaxCount(vex_size maxCount)
	{
		MaxCount = maxCount;
		Trim();
	}

	// Adds (or refreshes) key; returns its entry, or null when a limit of 0 let it go at once.
	element *AddWithHash(const KeyT &key, vex_uint32 h, const ValueT &value = ValueT())
	{
		element *e = inherited::AddWithHash(key, h, value);
		if (this->GetCount() > MaxCount) {
			if (MaxCount == 0) e = nullptr;
			Trim();
		}
		return e;
	}
	element *Add(const KeyT &key, const ValueT &value = ValueT())
	{
		return AddWithHash(key, HashFuncT::Hash(key), value);
	}

private:
	void Trim()
	{
		while (this->GetCount() > MaxCount) this->DropOldest(1);
	}

	vex_size MaxCount;
};

// Holds one counted reference (AddRef/Release) on a shared object, or none: a copy takes a reference
// of its own, and the holder's end releases it.
template <typename T>
class tVEXRefHolder
{
public:
	tVEXRefHolder() = default;
	explicit tVEXRefHolder(T *object) : Object(object)
	{
		if (Object) Object->AddRef();
	}
	tVEXRefHolder(const tVEXRefHolder &other) : tVEXRefHolder(other.Object) {}
	tVEXRefHolder &operator=(const tVEXRefHolder &other)
	{
		// The new reference first: other may hold the only other reference to the same object.
		T *old = Object;
		Object = other.Object;
		if (Object) Object->AddRef();
		if (old) old->Release();
		return *this;
	}
	~tVEXRefHolder()
	{
		if (Object) Object->Release();
	}

	T *GetObjectNoAddRef() const { return Object; }

private:
	T *Object = nullptr;
};
