/*
 * Turns captured frames into one track per node name, then turns the tracks into glTF animation
 * channels. tracksOf merges the nodes of all frames by name into a single drawing-ordered list and
 * gives each track a local transform for every frame. addAnimation walks those tracks and writes a
 * channel only for the properties that change. Names alone link a node from frame to frame, while
 * the two halves share positions: tracks[i] animates nodeOf[i], and local[f] belongs to
 * seconds[f].
 */
#include "gltf/animation_tracks.h"

#include <algorithm>
#include <array>
#include <map>

std::vector<NodeTrack> tracksOf(const std::vector<CapturedFrame>& frames) {
    std::vector<NodeTrack> tracks;
    // Maps a node's name to its index in tracks, so it holds only as long as tracks keeps its
    // order.
    std::map<std::string, int> trackOf;
    for (size_t f = 0; f < frames.size(); ++f) {
        const CapturedFrame& frame = frames[f];
        for (size_t n = 0; n < frame.size(); ++n) {
            const CapturedNode& node = frame[n];
            auto found = trackOf.find(node.name);
            if (found == trackOf.end()) {
                NodeTrack track;
                track.first = node;
                track.parentName = node.parent < 0 ? std::string() : frame[node.parent].name;
                track.present.assign(frames.size(), false);
                track.local.assign(frames.size(), Transform{});
                // The node drawn just before this one already has a track, as the loop has passed
                // it. With tracks body, eye and a frame drawing body, smile, eye, smile goes in at
                // 1 and eye moves to 2.
                const size_t at = n == 0 ? 0 : static_cast<size_t>(trackOf.at(frame[n - 1].name)) + 1;
                tracks.insert(tracks.begin() + static_cast<long>(at), track);
                // The insertion moved the later tracks up by one, so the whole map is rebuilt, and
                // found, which clear() invalidated, is looked up again.
                trackOf.clear();
                for (size_t i = 0; i < tracks.size(); ++i) trackOf[tracks[i].first.name] = static_cast<int>(i);
                found = trackOf.find(node.name);
            }
            NodeTrack& track = tracks[found->second];
            const Matrix parentWorld = node.parent < 0 ? Matrix{} : frame[node.parent].world;
            track.present[f] = true;
            // World is parent times local, so the parent's inverse on the left leaves the local
            // part.
            track.local[f] = decompose(inverse(parentWorld) * node.world);
        }
    }
    // A node missing from a frame (the face of another mood) keeps the nearest pose it had.
    for (NodeTrack& track : tracks) {
        // The search below ends because a track is marked present in the very frame that creates
        // it.
        size_t firstPresent = 0;
        while (!track.present[firstPresent]) ++firstPresent;
        // Going forward, local[f - 1] is already filled. Present only in frames 2 and 4 of 0 to 5,
        // a node takes frame 2's pose in 0, 1 and 3, and frame 4's in 5.
        for (size_t f = 0; f < frames.size(); ++f)
            if (!track.present[f]) track.local[f] = f < firstPresent ? track.local[firstPresent] : track.local[f - 1];
    }
    return tracks;
}

// Needs at least one time, since the first and last are read, and tracks with an entry for each of
// them.
void addAnimation(tinygltf::Model& model, BufferBuilder& buffer, const std::vector<NodeTrack>& tracks,
                  const std::vector<int>& nodeOf, const std::vector<double>& seconds) {
    tinygltf::Animation animation;
    animation.name = "bee";
    const size_t frameCount = seconds.size();
    const std::vector<float> times(seconds.begin(), seconds.end());
    // One time accessor serves all the samplers. glTF requires the minimum and maximum on it,
    // which are the first and last because the times rise.
    const int input = buffer.accessor(times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0, {times.front()},
                                      {times.back()});

    auto addChannel = [&](int node, const char* path, std::vector<float> values, int type, const char* interpolation) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = buffer.accessor(values, TINYGLTF_COMPONENT_TYPE_FLOAT, type, 0);
        sampler.interpolation = interpolation;
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
        channel.target_node = node;
        channel.target_path = path;
        animation.channels.push_back(channel);
    };

    for (size_t i = 0; i < tracks.size(); ++i) {
        const NodeTrack& track = tracks[i];
        std::vector<float> translations, rotations, scales;
        bool moves = false, turns = false, scaled = false;
        const bool hides = std::find(track.present.begin(), track.present.end(), false) != track.present.end();
        // Starting from frame 0's own rotation leaves that frame unflipped, so the comparisons
        // with local[0] start out equal.
        std::array<double, 4> previous = track.local[0].rotation;
        for (size_t f = 0; f < frameCount; ++f) {
            const Transform& t = track.local[f];
            // Of q and -q the one nearer the last, so interpolation takes the short way.
            std::array<double, 4> q = t.rotation;
            if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
                for (double& c : q) c = -c;
            // Keeps the sign just chosen, not the stored one, so the next frame is compared with
            // what was really written.
            previous = q;
            // Zero scale hides the node where it is absent; its translation and rotation keep the
            // filled-in pose.
            const std::array<double, 3> s = track.present[f] ? t.scale : std::array<double, 3>{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                translations.push_back(static_cast<float>(t.translation[k]));
                scales.push_back(static_cast<float>(s[k]));
                moves |= t.translation[k] != track.local[0].translation[k];
                scaled |= s[k] != track.local[0].scale[k] || !track.present[f];
            }
            for (int k = 0; k < 4; ++k) {
                rotations.push_back(static_cast<float>(q[k]));
                turns |= q[k] != track.local[0].rotation[k];
            }
        }
        const int node = nodeOf[i];
        if (moves) addChannel(node, "translation", translations, TINYGLTF_TYPE_VEC3, "LINEAR");
        if (turns) addChannel(node, "rotation", rotations, TINYGLTF_TYPE_VEC4, "LINEAR");
        // A face shows only in the frames of its mood: switched, not faded.
        if (scaled || hides) addChannel(node, "scale", scales, TINYGLTF_TYPE_VEC3, hides ? "STEP" : "LINEAR");
    }
    // glTF does not allow an animation without channels.
    if (!animation.channels.empty()) model.animations.push_back(animation);
}
