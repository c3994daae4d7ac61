#version 450 core

out float covered;

void main()
{
    covered = 1.0;
}
