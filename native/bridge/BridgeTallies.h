/*
 * Keeps a bridge's diagnostic numbers in memory: counters that go up by one, peaks that hold the
 * largest value noted, and the latest footprint sample. The bridge reports things as they happen
 * and reads the numbers back through the const getters. There is no reset and no lock, so the
 * values cover the object's whole life and belong to one thread.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace plenix::native {

// The counts, peaks and last footprint sample a window's bridge keeps for its diagnostics.
class BridgeTallies {
public:
    void countProgressUpdate() { ++m_progressUpdates; }
    void countCreated() { ++m_created; }
    void countClosed() { ++m_closed; }
    void countActivation() { ++m_activations; }
    void countLifecycleFailure() { ++m_lifecycleFailures; }
    void countPolicyUnload() { ++m_policyUnloads; }
    // Takes the current queue length, not an increase: noting 3, 7 and then 5 leaves a peak of 7.
    void noteQueued(std::uint64_t queued) { m_peakQueued = std::max(m_peakQueued, queued); }
    void noteResidents(std::uint64_t residents) { m_peakResidents = std::max(m_peakResidents, residents); }
    // The budget owner's footprint sample taken at `now`; `complete` when every process was read.
    void takeFootprintSample(std::uint64_t bytes, bool complete, std::uint64_t now)
    {
        // The peak also takes incomplete samples. Samples of 500 and then 300 bytes leave a peak
        // of 500 and a last sample of 300.
        m_peakFootprint = std::max(m_peakFootprint, bytes);
        m_sampledBytes = bytes;
        m_lastSample = now;
        m_sampleComplete = complete;
        // The conditional names one of the two counters itself, so each sample raises exactly one
        // and their sum is the number of samples.
        ++(complete ? m_completeSamples : m_incompleteSamples);
    }

    std::uint64_t progressUpdates() const { return m_progressUpdates; }
    std::uint64_t created() const { return m_created; }
    std::uint64_t closed() const { return m_closed; }
    std::uint64_t activations() const { return m_activations; }
    std::uint64_t lifecycleFailures() const { return m_lifecycleFailures; }
    std::uint64_t policyUnloads() const { return m_policyUnloads; }
    std::uint64_t peakQueued() const { return m_peakQueued; }
    std::uint64_t peakResidents() const { return m_peakResidents; }
    std::uint64_t sampledBytes() const { return m_sampledBytes; }
    std::uint64_t peakFootprint() const { return m_peakFootprint; }
    std::uint64_t lastSample() const { return m_lastSample; }
    bool sampleComplete() const { return m_sampleComplete; }
    std::uint64_t completeSamples() const { return m_completeSamples; }
    std::uint64_t incompleteSamples() const { return m_incompleteSamples; }

private:
    std::uint64_t m_progressUpdates = 0;
    std::uint64_t m_created = 0;
    std::uint64_t m_closed = 0;
    std::uint64_t m_activations = 0;
    std::uint64_t m_lifecycleFailures = 0;
    std::uint64_t m_policyUnloads = 0;
    std::uint64_t m_peakQueued = 0;
    std::uint64_t m_peakResidents = 0;
    std::uint64_t m_sampledBytes = 0;
    std::uint64_t m_peakFootprint = 0;
    std::uint64_t m_lastSample = 0;
    // False before the first sample as well as after an incomplete one; the two counters below
    // tell these cases apart.
    bool m_sampleComplete = false;
    std::uint64_t m_completeSamples = 0;
    std::uint64_t m_incompleteSamples = 0;
};

} // namespace plenix::native
