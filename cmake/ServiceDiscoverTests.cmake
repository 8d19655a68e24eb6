# Placeholder until test discovery lands.
